// CDialog: the modal dialog of the dialog tag. A captioned window beside the
// game window with one edit field (editable single line, or the read-only
// message), OK and, when asked, Cancel; drawn by the engine itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/window.h"
#include "base/encoding.h"
#include "text/free_type_face.h"

namespace quorvel {

class CFontCache;

class CDialog : public CWindow {
public:
    // Receives the answer (1 OK, 0 Cancel) and the edit field's text in the
    // character set the dialog was opened with.
    using Callback = std::function<void(int answer, const std::string& text)>;
    enum class Focus { Edit, Ok, Cancel };

    // Answers that come sooner than this after opening are ignored, so that a
    // key meant for the game does not answer a dialog it has not seen.
    static constexpr uint32_t kAnswerGuard = 500;
    static constexpr int kEditId = 100, kOkId = 101, kCancelId = 102;

    // A rectangle of client pixels; right and bottom exclusive.
    struct CBox {
        int x = 0, y = 0, width = 0, height = 0;
        bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    };

    // fonts holds the face the dialog draws its text with.
    explicit CDialog(CFontCache& fonts) : m_fonts(fonts) {}
    ~CDialog() override;

    // Opens the dialog, centred on owner's client area (owner may be nullptr:
    // centred on the desktop). input: text is the initial content of an
    // editable single-line field; otherwise text is shown read-only, split
    // into lines at "\n". The texts are in charset, Shift_JIS
    // or UTF-8. True on failure: a dialog is open already, or the
    // window cannot be made.
    bool Open(CWindow* owner, const std::string& title, const std::string& text, bool withCancel, bool input,
              Encoding charset, Callback callback);
    bool IsOpen() const { return m_open; }
    // Gives answer as the buttons do; ignored (false) within kAnswerGuard of
    // opening. The dialog closes before the callback runs, so the callback
    // may open another.
    bool Answer(int answer);
    // Closes with the answer at once, past the guard (the window-button
    // request ends an open dialog this way).
    void End(int answer);

    bool OnMessage(platform::WindowMessage& message, int64_t& result) override;
    // Draws the picture when it changed and hands it to the window.
    void Render();

    // The edit field's text, UTF-8, and the caret (a byte offset into it).
    const std::string& EditText() const { return m_text; }
    void SetEditText(const std::string& utf8);
    size_t Caret() const { return m_caret; }
    Focus GetFocus() const { return m_focus; }
    bool HasCancel() const { return m_withCancel; }
    bool IsInput() const { return m_input; }
    CBox EditBox() const { return m_edit; }
    CBox OkBox() const { return m_ok; }
    CBox CancelBox() const { return m_cancel; }
    // The picture as last drawn: width × height pixels 0x00RRGGBB, rows top first.
    const std::vector<uint32_t>& Pixels() const { return m_pixels; }

    // Colours of the picture.
    static constexpr uint32_t kFace = 0xF0F0F0, kText = 0x000000, kFieldBackground = 0xFFFFFF,
                              kBorder = 0x7A7A7A, kButton = 0xE1E1E1, kButtonBorder = 0xADADAD,
                              kFocusBorder = 0x0078D7;

private:
    // The installed face (null without it), at the dialog's size.
    CFreeTypeFace* Face();
    // Without the font every character is an empty cell of half an em.
    const CFreeTypeFace::CPlainGlyph& Glyph(char32_t c);
    // The distance from the top of a line to its baseline.
    int Ascender();
    void MoveFocus();
    void Insert(const std::string& utf8);
    void KeyDown(int vk);
    void Click(int x, int y, bool down);
    void Draw();
    void FillBox(const CBox& box, uint32_t colour);
    void FrameBox(const CBox& box, uint32_t colour);
    void DottedFrame(const CBox& box);
    // Draws a UTF-8 line with its baseline at y, clipped to clip; answers the
    // pen position after it. With caretByte, caretX receives the pen position
    // before that byte.
    int DrawText(const std::string& utf8, int x, int y, const CBox& clip, size_t caretByte = std::string::npos,
                 int* caretX = nullptr);
    int TextWidth(const std::string& utf8, size_t bytes);

    bool m_open = false;
    bool m_withCancel = false;
    bool m_input = false;
    Encoding m_charset = Encoding::Utf8;
    Callback m_callback;
    uint32_t m_openedAt = 0;
    std::vector<std::string> m_lines;  // the read-only text
    std::string m_text;                // the editable text
    size_t m_caret = 0;
    int m_scroll = 0;                  // pixels of the edit line scrolled out at the left
    Focus m_focus = Focus::Edit;
    int m_pressed = 0;                 // the button id under a held mouse button
    CBox m_edit, m_ok, m_cancel;
    std::vector<uint32_t> m_pixels;
    bool m_dirty = true;

    CFontCache& m_fonts;
    std::shared_ptr<CFreeTypeFace> m_face;
    bool m_faceLookedUp = false;
    // Glyphs are rendered once.
    std::map<char32_t, CFreeTypeFace::CPlainGlyph> m_glyphs;
};

}  // namespace quorvel
