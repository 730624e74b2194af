// What a headless run's input script asks of the game: screenshots, the variable dump, dialog answers, pacing.
#include "app/headless_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/dialog.h"
#include "app/main_window.h"
#include "app/quorvel.h"
#include "gfx/surface.h"
#include "image/png.h"
#include "layer/stage.h"
#include "platform/platform.h"
#include "vars/quorvel_variables.h"

namespace quorvel {

namespace {

std::string Escape(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

bool WriteVariableDump(CQuorvel& engine, const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& [name, value] : engine.Variables().variables()) lines.emplace_back(name, value.getString());
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const auto& [name, value] : lines) text += name + "=" + Escape(value) + "\n";
    return platform::WriteFileAtomic(path, text, platform::NameMatch::Exact);
}

bool WriteScreenshot(CQuorvel& engine, const std::string& path)
{
    CStage& stage = engine.Stage();
    // The frame may not have been presented (nothing changed, or a dropped
    // frame); composing and presenting it now gives the picture the player
    // would see, and the headless window keeps it.
    stage.Compose();
    stage.Renderer().present();
    platform::FrameImage frame;
    if (platform::HeadlessFrame(frame)) return true;
    CSurface picture;
    if (picture.create(frame.width, frame.height, ISurface::PIXEL_32, 0)) return true;
    picture.lock();
    for (int32_t y = 0; y < frame.height; ++y) {
        uint8_t* row = picture.getRow(y);
        if (row) std::memcpy(row, frame.pixels + static_cast<ptrdiff_t>(frame.pitch) * y, static_cast<size_t>(frame.width) * 4);
    }
    picture.commitPixels();
    picture.unlock();
    CPng::CMemoryWriter buffer;
    return stage.Png().encodeToMemory(picture, buffer) ||
           platform::WriteFileAtomic(path, buffer.data.get(), buffer.used, platform::NameMatch::Exact);
}

uint32_t CHeadlessRun::UnpacedFramePeriod()
{
    return m_window.Fps().IsNoWait() ? static_cast<uint32_t>(std::floor(m_window.Fps().GetPeriod())) : 0;
}

bool CHeadlessRun::AnswerDialog(int answer, const std::string& text)
{
    if (!m_window.Engine()) return false;
    CDialog& dialog = m_window.Engine()->Dialog();
    if (!dialog.IsOpen()) return false;
    // Without a text the field keeps what it holds.
    if (dialog.IsInput() && !text.empty()) dialog.SetEditText(text);
    return dialog.Answer(answer);
}

void CHeadlessRun::DumpVariables(const std::string& path)
{
    if (m_window.Engine() && WriteVariableDump(*m_window.Engine(), path))
        std::fprintf(stderr, "quorvel: cannot write %s\n", path.c_str());
}

void CHeadlessRun::WriteScreenshot(const std::string& path)
{
    if (!m_window.Engine() || quorvel::WriteScreenshot(*m_window.Engine(), path))
        std::fprintf(stderr, "quorvel: cannot write %s\n", path.c_str());
}

bool CHeadlessRun::WaitsForClick()
{
    CQuorvel* engine = m_window.Engine();
    if (!engine) return false;
    const int32_t status = engine->Runner().Status();
    return (status == CCaret::STATUS_CLICK_WAIT && !engine->MessageLayers().ShowingText()) ||
           status == CCaret::STATUS_STOPPED;
}

}  // namespace quorvel
