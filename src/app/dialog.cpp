// The modal dialog: layout by the dialog's rules, keyboard and mouse, and a
// picture drawn into a pixel buffer with FreeType text.
#include "app/dialog.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>

#include "base/encoding.h"
#include "text/font_cache.h"

namespace quorvel {

namespace {

namespace wm = platform::wm;

constexpr int kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B, kVkSpace = 0x20, kVkEnd = 0x23,
              kVkHome = 0x24, kVkLeft = 0x25, kVkRight = 0x27, kVkDelete = 0x2E;
// The font stands in for a 20-pixel-high Tahoma: a 16-pixel em in a 20-pixel line.
constexpr int kLineHeight = 20, kEmPixels = 16;
constexpr const char* kFontFamily = "IPAGothic";

// Decodes the UTF-8 character at i and moves i past it; a byte that starts
// no character stands for itself as U+FFFD.
// The field checks the form of a sequence, not its value.
char32_t NextCharacter(const std::string& text, size_t& i)
{
    const CUtf8Char c = DecodeUtf8(std::string_view(text).substr(i), Utf8Rule::Structure);
    i += c.length;
    return c.valid ? c.code : 0xFFFD;
}

size_t PreviousBoundary(const std::string& text, size_t i)
{
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}

size_t NextBoundary(const std::string& text, size_t i)
{
    if (i >= text.size()) return text.size();
    NextCharacter(text, i);
    return i;
}

// Control characters have no place in a single-line field; invalid UTF-8 is
// kept out as well, so the text stays convertible.
std::string Printable(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const size_t start = i;
        const char32_t c = NextCharacter(utf8, i);
        if (c < 0x20 || c == 0x7F || c == 0xFFFD) continue;
        out.append(utf8, start, i - start);
    }
    return out;
}

uint32_t Blend(uint32_t background, uint32_t colour, uint32_t coverage)
{
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t b = (background >> shift) & 0xFF, c = (colour >> shift) & 0xFF;
        out |= ((b * (255 - coverage) + c * coverage + 127) / 255) << shift;
    }
    return out;
}

}  // namespace

CFreeTypeFace* CDialog::Face()
{
    if (!m_faceLookedUp) {
        m_faceLookedUp = true;
        m_face = m_fonts.InstalledFace(kFontFamily);
    }
    // The face is shared with the engine's layers, which set their own sizes.
    if (m_face) m_face->setCharSize(int64_t{kEmPixels} * 64);
    return m_face.get();
}

const CFreeTypeFace::CPlainGlyph& CDialog::Glyph(char32_t c)
{
    auto it = m_glyphs.find(c);
    if (it != m_glyphs.end()) return it->second;
    CFreeTypeFace::CPlainGlyph glyph;
    glyph.advance = c < 0x80 ? kEmPixels / 2 : kEmPixels;
    if (CFreeTypeFace* face = Face()) face->renderPlain(c, glyph);
    return m_glyphs.emplace(c, std::move(glyph)).first->second;
}

int CDialog::Ascender()
{
    CFreeTypeFace* face = Face();
    return face ? face->ascender() : kEmPixels;
}

CDialog::~CDialog()
{
    if (m_handle) platform::DestroyDialogWindow(m_handle);
    m_handle = 0;
}

bool CDialog::Open(CWindow* owner, const std::string& title, const std::string& text, bool withCancel, bool input,
                   Encoding charset, Callback callback)
{
    if (m_open) return true;
    auto toUtf8 = [charset](const std::string& s) {
        return charset == Encoding::ShiftJis ? platform::ShiftJisToUtf8(s) : s;
    };

    // The size follows the text in bytes, as the system the games come from
    // counted them: ten pixels a byte, twenty a line.
    std::vector<std::string> lines;
    if (input) {
        lines.push_back(text);
    } else {
        size_t start = 0;
        for (;;) {
            const size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    size_t longest = 22;
    for (const std::string& line : lines) longest = std::max(longest, line.size());
    int width = static_cast<int>(std::min<size_t>(longest, 100000)) * 10 + 20;
    int height = static_cast<int>(std::min<size_t>(lines.size(), 100000)) * kLineHeight + 60;

    int ownerX = 0, ownerY = 0, ownerWidth = 0, ownerHeight = 0;
    RefreshDesktopSize();
    if (owner && owner->GetHandle()) {
        if (platform::IsWindowMinimized(owner->GetHandle()))
            platform::ShowWindow(owner->GetHandle(), platform::ShowCommand::Restore);
        ownerX = owner->GetX();
        ownerY = owner->GetY();
        ownerWidth = owner->GetWidth();
        ownerHeight = owner->GetHeight();
        if (ownerWidth <= 0 || ownerHeight <= 0) return true;
    } else {
        ownerWidth = m_desktopWidth;
        ownerHeight = m_desktopHeight;
    }
    width = std::min(width, ownerWidth);
    height = std::min(height, ownerHeight);
    // The buttons need their row; a smaller owner gets a dialog that still works.
    width = std::max(width, 240);
    height = std::max(height, 80);

    int x = ownerX + (ownerWidth - width) / 2, y = ownerY + (ownerHeight - height) / 2;
    int frameWidth = 0, frameHeight = 0;
    platform::FrameExtent(platform::ws::Caption, frameWidth, frameHeight);
    if (x + width + frameWidth > m_desktopWidth) x = m_desktopWidth - width - frameWidth;
    if (y + height + frameHeight > m_desktopHeight) y = m_desktopHeight - height - frameHeight;
    x = std::max(x, 0);
    y = std::max(y, 0);

    platform::WindowParams params;
    params.x = x;
    params.y = y;
    params.clientWidth = width;
    params.clientHeight = height;
    params.style = platform::ws::Caption;
    params.title = toUtf8(title);
    platform::WindowHandle handle = 0;
    if (platform::CreateDialogWindow(params, handle)) return true;

    m_handle = handle;
    m_className = "CDialog";
    m_style = platform::ws::Caption;
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    m_aspect = static_cast<float>(width) / static_cast<float>(height);
    m_open = true;
    m_withCancel = withCancel;
    m_input = input;
    m_charset = charset;
    m_callback = std::move(callback);
    m_openedAt = platform::now();
    m_lines.clear();
    m_text.clear();
    if (input) {
        SetEditText(toUtf8(text));
    } else {
        for (const std::string& line : lines) m_lines.push_back(toUtf8(line));
    }
    m_scroll = 0;
    m_focus = Focus::Edit;
    m_pressed = 0;

    m_edit = {10, 10, width - 20, height - 60};
    if (withCancel) {
        m_ok = {(width / 2 - 100) / 2, height - 40, 100, 30};
        m_cancel = {width / 2 + (width - width / 2 - 100) / 2, height - 40, 100, 30};
    } else {
        m_ok = {(width - 100) / 2, height - 40, 100, 30};
        m_cancel = {};
    }
    m_pixels.assign(static_cast<size_t>(width) * height, kFace);
    m_dirty = true;
    return false;
}

bool CDialog::Answer(int answer)
{
    if (!m_open || platform::now() - m_openedAt < kAnswerGuard) return false;
    End(answer);
    return true;
}

void CDialog::End(int answer)
{
    if (!m_open) return;
    std::string text = m_input ? m_text : std::string();
    if (m_charset == Encoding::ShiftJis) text = platform::Utf8ToShiftJis(text);
    Callback callback = std::move(m_callback);
    m_callback = nullptr;
    m_open = false;
    if (m_handle) platform::DestroyDialogWindow(m_handle);
    m_handle = 0;
    if (callback) callback(answer, text);
}

void CDialog::SetEditText(const std::string& utf8)
{
    m_text = Printable(utf8);
    m_caret = m_text.size();
    m_dirty = true;
}

void CDialog::MoveFocus()
{
    switch (m_focus) {
        case Focus::Edit: m_focus = Focus::Ok; break;
        case Focus::Ok: m_focus = m_withCancel ? Focus::Cancel : Focus::Edit; break;
        case Focus::Cancel: m_focus = Focus::Edit; break;
    }
    m_dirty = true;
}

void CDialog::Insert(const std::string& utf8)
{
    const std::string text = Printable(utf8);
    m_text.insert(m_caret, text);
    m_caret += text.size();
    m_dirty = true;
}

void CDialog::KeyDown(int vk)
{
    const bool editing = m_input && m_focus == Focus::Edit;
    switch (vk) {
        case kVkTab: MoveFocus(); return;
        case kVkReturn: Answer(1); return;
        case kVkEscape: Answer(0); return;
        case kVkSpace:
            // A focused button is pressed with the space bar; in the field
            // the space arrives as text.
            if (m_focus == Focus::Ok) Answer(1);
            else if (m_focus == Focus::Cancel) Answer(0);
            return;
        default: break;
    }
    if (!editing) return;
    switch (vk) {
        case kVkLeft: m_caret = PreviousBoundary(m_text, m_caret); break;
        case kVkRight: m_caret = NextBoundary(m_text, m_caret); break;
        case kVkHome: m_caret = 0; break;
        case kVkEnd: m_caret = m_text.size(); break;
        case kVkBack: {
            const size_t from = PreviousBoundary(m_text, m_caret);
            m_text.erase(from, m_caret - from);
            m_caret = from;
            break;
        }
        case kVkDelete: m_text.erase(m_caret, NextBoundary(m_text, m_caret) - m_caret); break;
        default: return;
    }
    m_dirty = true;
}

void CDialog::Click(int x, int y, bool down)
{
    if (down) {
        m_pressed = 0;
        if (m_edit.Contains(x, y)) {
            m_focus = Focus::Edit;
            if (m_input) {
                // The caret goes to the character boundary nearest the click.
                const int target = x - (m_edit.x + 4) + m_scroll;
                size_t best = 0;
                int bestDistance = target < 0 ? -target : target;
                for (size_t i = 0; i < m_text.size();) {
                    i = NextBoundary(m_text, i);
                    const int distance = std::abs(TextWidth(m_text, i) - target);
                    if (distance < bestDistance) {
                        best = i;
                        bestDistance = distance;
                    }
                }
                m_caret = best;
            }
        } else if (m_ok.Contains(x, y)) {
            m_focus = Focus::Ok;
            m_pressed = kOkId;
        } else if (m_withCancel && m_cancel.Contains(x, y)) {
            m_focus = Focus::Cancel;
            m_pressed = kCancelId;
        }
        m_dirty = true;
        return;
    }
    // A button answers when the mouse is let go over the button it went down on.
    const int pressed = m_pressed;
    m_pressed = 0;
    if (pressed == kOkId && m_ok.Contains(x, y)) Answer(1);
    else if (pressed == kCancelId && m_cancel.Contains(x, y)) Answer(0);
}

bool CDialog::OnMessage(platform::WindowMessage& message, int64_t& result)
{
    result = 0;
    if (!m_open) return false;
    switch (message.message) {
        case wm::Close: return false;  // only the buttons and their keys answer
        case wm::KeyDown: KeyDown(static_cast<int>(message.wParam)); return false;
        case wm::TextInput:
            if (m_input && m_focus == Focus::Edit) Insert(message.text);
            return false;
        case wm::LButtonDown:
        case wm::LButtonUp:
            Click(platform::PointParamX(message.lParam), platform::PointParamY(message.lParam),
                  message.message == wm::LButtonDown);
            return false;
        default: return false;
    }
}

void CDialog::Render()
{
    if (!m_open) return;
    if (m_dirty) {
        Draw();
        m_dirty = false;
    } else if (!platform::DialogNeedsRedraw(m_handle)) {
        return;
    }
    platform::FrameImage frame;
    frame.pixels = reinterpret_cast<const uint8_t*>(m_pixels.data());
    frame.width = m_width;
    frame.height = m_height;
    frame.pitch = m_width * 4;
    platform::PresentDialogFrame(m_handle, frame);
}

// ---- drawing ---------------------------------------------------------------------

void CDialog::FillBox(const CBox& box, uint32_t colour)
{
    const int left = std::max(box.x, 0), top = std::max(box.y, 0);
    const int right = std::min(box.x + box.width, m_width), bottom = std::min(box.y + box.height, m_height);
    for (int y = top; y < bottom; ++y)
        std::fill_n(m_pixels.begin() + static_cast<ptrdiff_t>(y) * m_width + left, std::max(right - left, 0), colour);
}

void CDialog::FrameBox(const CBox& box, uint32_t colour)
{
    FillBox({box.x, box.y, box.width, 1}, colour);
    FillBox({box.x, box.y + box.height - 1, box.width, 1}, colour);
    FillBox({box.x, box.y, 1, box.height}, colour);
    FillBox({box.x + box.width - 1, box.y, 1, box.height}, colour);
}

void CDialog::DottedFrame(const CBox& box)
{
    const CBox inner{box.x + 3, box.y + 3, box.width - 6, box.height - 6};
    for (int x = inner.x; x < inner.x + inner.width; x += 2) {
        FillBox({x, inner.y, 1, 1}, kText);
        FillBox({x, inner.y + inner.height - 1, 1, 1}, kText);
    }
    for (int y = inner.y; y < inner.y + inner.height; y += 2) {
        FillBox({inner.x, y, 1, 1}, kText);
        FillBox({inner.x + inner.width - 1, y, 1, 1}, kText);
    }
}

int CDialog::TextWidth(const std::string& utf8, size_t bytes)
{
    int width = 0;
    for (size_t i = 0; i < bytes && i < utf8.size();) width += Glyph(NextCharacter(utf8, i)).advance;
    return width;
}

int CDialog::DrawText(const std::string& utf8, int x, int y, const CBox& clip, size_t caretByte, int* caretX)
{
    for (size_t i = 0; i < utf8.size();) {
        if (caretX && i == caretByte) *caretX = x;
        const CFreeTypeFace::CPlainGlyph& glyph = Glyph(NextCharacter(utf8, i));
        for (int gy = 0; gy < glyph.height; ++gy) {
            const int py = y - glyph.top + gy;
            if (py < clip.y || py >= clip.y + clip.height || py < 0 || py >= m_height) continue;
            for (int gx = 0; gx < glyph.width; ++gx) {
                const int px = x + glyph.left + gx;
                if (px < clip.x || px >= clip.x + clip.width || px < 0 || px >= m_width) continue;
                const uint8_t coverage = glyph.coverage[static_cast<size_t>(gy) * glyph.width + gx];
                if (coverage == 0) continue;
                uint32_t& pixel = m_pixels[static_cast<size_t>(py) * m_width + px];
                pixel = Blend(pixel, kText, coverage);
            }
        }
        x += glyph.advance;
    }
    if (caretX && caretByte >= utf8.size()) *caretX = x;
    return x;
}

void CDialog::Draw()
{
    std::fill(m_pixels.begin(), m_pixels.end(), kFace);
    const int ascender = Ascender();

    FillBox(m_edit, m_input ? kFieldBackground : kFace);
    FrameBox(m_edit, m_focus == Focus::Edit ? kFocusBorder : kBorder);
    const CBox inside{m_edit.x + 2, m_edit.y + 2, m_edit.width - 4, m_edit.height - 4};
    if (m_input) {
        // The line scrolls sideways so that the caret stays in view.
        const int caretOffset = TextWidth(m_text, m_caret);
        const int visible = inside.width - 4;
        if (caretOffset - m_scroll > visible) m_scroll = caretOffset - visible;
        if (caretOffset < m_scroll) m_scroll = caretOffset;
        const int top = m_edit.y + (m_edit.height - kLineHeight) / 2;
        int caretX = 0;
        DrawText(m_text, m_edit.x + 4 - m_scroll, top + ascender, inside, m_caret, &caretX);
        if (m_focus == Focus::Edit) FillBox({caretX, top + 1, 1, kLineHeight - 2}, kText);
    } else {
        int top = m_edit.y + 2;
        for (const std::string& line : m_lines) {
            DrawText(line, m_edit.x + 4, top + ascender, inside);
            top += kLineHeight;
        }
    }

    auto button = [&](const CBox& box, const char* label, Focus focus) {
        FillBox(box, kButton);
        FrameBox(box, m_focus == focus ? kFocusBorder : kButtonBorder);
        if (m_focus == focus) DottedFrame(box);
        const int width = TextWidth(label, std::string::npos);
        DrawText(label, box.x + (box.width - width) / 2, box.y + (box.height - kLineHeight) / 2 + ascender, box);
    };
    button(m_ok, "OK", Focus::Ok);
    if (m_withCancel) button(m_cancel, "Cancel", Focus::Cancel);
}

}  // namespace quorvel
