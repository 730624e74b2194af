// CDialog on the headless backend: its size and controls, the half-second
// guard, Tab order, Return and Escape, editing, clicks, the character sets
// and the picture.
#include <gtest/gtest.h>

#include <optional>

#include "app/dialog.h"
#include "text/font_cache.h"
#include "platform/platform.h"

namespace quorvel::test {
namespace {

namespace wm = platform::wm;

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SelectBackend("headless");
        platform::SetVirtualTime(5000);
    }
    void TearDown() override { platform::ClearWindowMessages(); }

    bool Open(const std::string& text, bool cancel, bool input,
              Encoding charset = Encoding::Utf8)
    {
        return m_dialog.Open(nullptr, "title", text, cancel, input, charset,
                             [this](int answer, const std::string& value) {
                                 m_answer = answer;
                                 m_text = value;
                             });
    }
    void PastGuard() { platform::AdvanceVirtualTime(CDialog::kAnswerGuard); }
    void Send(uint32_t message, uint64_t wParam = 0, int64_t lParam = 0, const std::string& text = "")
    {
        platform::WindowMessage m;
        m.window = m_dialog.GetHandle();
        m.message = message;
        m.wParam = wParam;
        m.lParam = lParam;
        m.text = text;
        m_dialog.Dispatch(m);
    }
    void Key(int vk) { Send(wm::KeyDown, static_cast<uint64_t>(vk)); }
    void Click(const CDialog::CBox& box, int dx = 5, int dy = 5)
    {
        Send(wm::LButtonDown, 0, platform::MakePointParam(box.x + dx, box.y + dy));
        Send(wm::LButtonUp, 0, platform::MakePointParam(box.x + dx, box.y + dy));
    }

    CFontCache m_fonts;
    CDialog m_dialog{m_fonts};
    std::optional<int> m_answer;
    std::string m_text;
};

TEST_F(DialogTest, SizeFollowsTheLongestLineAndTheLineCount)
{
    struct Case {
        std::string text;
        bool cancel;
        int width, height;
    } cases[] = {
        // Ten pixels a byte (at least 22 bytes) and twenty, twenty a line and sixty.
        {"short", false, 10 * 22 + 20, 20 * 1 + 60},
        {std::string(30, 'x') + "\nsecond\nthird", true, 10 * 30 + 20, 20 * 3 + 60},
        {"a\n" + std::string(40, 'y'), true, 10 * 40 + 20, 20 * 2 + 60},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(Open(c.text, c.cancel, false)) << c.text;
        EXPECT_EQ(m_dialog.GetWidth(), c.width) << c.text;
        EXPECT_EQ(m_dialog.GetHeight(), c.height) << c.text;
        const CDialog::CBox edit = m_dialog.EditBox();
        EXPECT_EQ(edit.x, 10);
        EXPECT_EQ(edit.y, 10);
        EXPECT_EQ(edit.width, c.width - 20);
        EXPECT_EQ(edit.height, c.height - 60);
        const CDialog::CBox ok = m_dialog.OkBox();
        EXPECT_EQ(ok.width, 100);
        EXPECT_EQ(ok.height, 30);
        EXPECT_EQ(ok.y, c.height - 40);
        if (c.cancel) {
            // Each button centred in its half.
            EXPECT_EQ(ok.x + 50, c.width / 4);
            EXPECT_EQ(m_dialog.CancelBox().x + 50, c.width / 2 + (c.width - c.width / 2) / 2);
        } else {
            EXPECT_EQ(ok.x + 50, c.width / 2);
        }
        m_dialog.End(1);
    }
}

TEST_F(DialogTest, ASecondOpenFailsWhileOneIsOpen)
{
    ASSERT_FALSE(Open("one", false, false));
    EXPECT_TRUE(Open("two", false, false));
    m_dialog.End(0);
    EXPECT_FALSE(Open("three", false, false));
}

TEST_F(DialogTest, AnswersWithinHalfASecondAreIgnored)
{
    ASSERT_FALSE(Open("sure?", true, false));
    Key(0x0D);
    platform::AdvanceVirtualTime(CDialog::kAnswerGuard - 1);
    Key(0x0D);
    EXPECT_FALSE(m_answer.has_value());
    EXPECT_TRUE(m_dialog.IsOpen());
    platform::AdvanceVirtualTime(1);
    Key(0x0D);
    EXPECT_EQ(m_answer, 1);
    EXPECT_FALSE(m_dialog.IsOpen());
}

TEST_F(DialogTest, ReturnAndEscapeAnswerAndTheCloseButtonDoesNothing)
{
    struct Case {
        int vk;
        int answer;
    } cases[] = {{0x0D, 1}, {0x1B, 0}};
    for (const Case& c : cases) {
        m_answer.reset();
        ASSERT_FALSE(Open("sure?", true, false));
        PastGuard();
        Send(wm::Close);
        EXPECT_TRUE(m_dialog.IsOpen());
        Key(c.vk);
        EXPECT_EQ(m_answer, c.answer);
        EXPECT_FALSE(m_dialog.IsOpen());
    }
}

TEST_F(DialogTest, TabMovesTheFocusThroughTheControls)
{
    using F = CDialog::Focus;
    ASSERT_FALSE(Open("x", true, true));
    std::vector<F> seen = {m_dialog.GetFocus()};
    for (int i = 0; i < 3; ++i) {
        Key(0x09);
        seen.push_back(m_dialog.GetFocus());
    }
    EXPECT_EQ(seen, (std::vector<F>{F::Edit, F::Ok, F::Cancel, F::Edit}));
    m_dialog.End(0);

    ASSERT_FALSE(Open("x", false, true));
    Key(0x09);
    Key(0x09);
    EXPECT_EQ(m_dialog.GetFocus(), F::Edit);
}

TEST_F(DialogTest, SpaceOnAFocusedButtonPressesIt)
{
    ASSERT_FALSE(Open("x", true, false));
    PastGuard();
    Key(0x09);
    Key(0x09);
    Key(0x20);
    EXPECT_EQ(m_answer, 0);
}

TEST_F(DialogTest, TheEditFieldTakesTextAndCaretKeysByCharacter)
{
    ASSERT_FALSE(Open("ab", true, true));
    EXPECT_EQ(m_dialog.EditText(), "ab");
    EXPECT_EQ(m_dialog.Caret(), 2u);
    Send(wm::TextInput, 0, 0, "日本");
    EXPECT_EQ(m_dialog.EditText(), "ab日本");
    Key(0x25);  // left over one three-byte character
    EXPECT_EQ(m_dialog.Caret(), 5u);
    Key(0x08);  // backspace removes the whole character before the caret
    EXPECT_EQ(m_dialog.EditText(), "ab本");
    EXPECT_EQ(m_dialog.Caret(), 2u);
    Key(0x24);  // home
    Key(0x2E);  // delete
    EXPECT_EQ(m_dialog.EditText(), "b本");
    Key(0x23);  // end
    Send(wm::TextInput, 0, 0, "c\td");  // a control character is dropped
    EXPECT_EQ(m_dialog.EditText(), "b本cd");
    // Away from the field, typing does not reach it.
    Key(0x09);
    Send(wm::TextInput, 0, 0, "z");
    Key(0x08);
    EXPECT_EQ(m_dialog.EditText(), "b本cd");
    PastGuard();
    Key(0x0D);
    EXPECT_EQ(m_text, "b本cd");
}

TEST_F(DialogTest, TheReadOnlyMessageCannotBeEditedAndAnswersNoText)
{
    ASSERT_FALSE(Open("line one\nline two", true, false));
    Send(wm::TextInput, 0, 0, "z");
    PastGuard();
    Key(0x0D);
    EXPECT_EQ(m_answer, 1);
    EXPECT_EQ(m_text, "");
}

TEST_F(DialogTest, AButtonAnswersWhenReleasedOverIt)
{
    ASSERT_FALSE(Open("x", true, false));
    PastGuard();
    const CDialog::CBox cancel = m_dialog.CancelBox(), ok = m_dialog.OkBox();
    // Pressed on OK, let go over Cancel: neither.
    Send(wm::LButtonDown, 0, platform::MakePointParam(ok.x + 5, ok.y + 5));
    Send(wm::LButtonUp, 0, platform::MakePointParam(cancel.x + 5, cancel.y + 5));
    EXPECT_FALSE(m_answer.has_value());
    Click(cancel);
    EXPECT_EQ(m_answer, 0);
}

TEST_F(DialogTest, ShiftJisTextIsShownAsUtf8AndAnsweredInShiftJis)
{
    // "あ" in Shift_JIS is 82 A0; the edit field holds UTF-8.
    ASSERT_FALSE(Open("\x82\xa0", true, true, Encoding::ShiftJis));
    EXPECT_EQ(m_dialog.EditText(), "あ");
    Send(wm::TextInput, 0, 0, "い");
    PastGuard();
    Key(0x0D);
    EXPECT_EQ(m_text, "\x82\xa0\x82\xa2");
}

TEST_F(DialogTest, ThePictureShowsTheFaceTheFieldAndTheFocusedButton)
{
    ASSERT_FALSE(Open("hello", true, true));
    m_dialog.Render();
    const int width = m_dialog.GetWidth();
    auto pixel = [&](int x, int y) { return m_dialog.Pixels()[static_cast<size_t>(y) * width + x]; };
    EXPECT_EQ(pixel(2, 2), CDialog::kFace);
    const CDialog::CBox edit = m_dialog.EditBox(), ok = m_dialog.OkBox();
    // The focused field has the focus border; the buttons their plain one.
    EXPECT_EQ(pixel(edit.x, edit.y), CDialog::kFocusBorder);
    EXPECT_EQ(pixel(ok.x, ok.y), CDialog::kButtonBorder);
    // An editable field is white where no text or caret is.
    EXPECT_EQ(pixel(edit.x + edit.width - 3, edit.y + edit.height - 3), CDialog::kFieldBackground);

    Key(0x09);
    m_dialog.Render();
    EXPECT_EQ(pixel(ok.x, ok.y), CDialog::kFocusBorder);
    EXPECT_EQ(pixel(edit.x, edit.y), CDialog::kBorder);
    // The dotted focus mark three pixels inside the button.
    EXPECT_EQ(pixel(ok.x + 3, ok.y + 3), CDialog::kText);
    EXPECT_EQ(pixel(ok.x + 4, ok.y + 3), CDialog::kButton);
}

TEST_F(DialogTest, TheTextIsDrawnWithTheInstalledFont)
{
    if (platform::FindFontFile("IPAGothic").empty()) GTEST_SKIP() << "IPAGothic is not installed";
    ASSERT_FALSE(Open("MMMM", false, false));
    m_dialog.Render();
    const CDialog::CBox edit = m_dialog.EditBox();
    const int width = m_dialog.GetWidth();
    int dark = 0;
    for (int y = edit.y + 2; y < edit.y + 22; ++y)
        for (int x = edit.x + 2; x < edit.x + 80; ++x)
            if ((m_dialog.Pixels()[static_cast<size_t>(y) * width + x] & 0xFF) < 0x80) ++dark;
    // Four capital Ms leave well over a few dozen dark pixels in the first line.
    EXPECT_GT(dark, 40);
}

TEST(FontFiles, FindsTheInstalledGothicAndNothingForAnUnknownFamily)
{
    const std::string path = platform::FindFontFile("IPAGothic");
    if (path.empty()) GTEST_SKIP() << "IPAGothic is not installed";
    EXPECT_NE(path.find(".ttf"), std::string::npos) << path;
    EXPECT_EQ(platform::FindFontFile("No Such Family Quorvel"), "");
    EXPECT_EQ(platform::FindFontFile(""), "");
}

}  // namespace
}  // namespace quorvel::test
