// Message boxes where no window can show them: the text goes to standard error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/platform.h"

namespace quorvel::platform {
namespace {

template <typename Action>
std::string CaptureStandardError(Action action) {
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    if (!capture) return "<no temporary file>";
    int saved = dup(STDERR_FILENO);
    dup2(fileno(capture), STDERR_FILENO);
    action();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

// Sets or clears an environment variable for the life of the object.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { m_old ? setenv(m_name, m_old->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(MessageBox, HeadlessWritesCaptionAndText) {
    ASSERT_FALSE(SelectBackend("headless"));
    EXPECT_EQ(CaptureStandardError([] { ShowMessageBox("スクリプトがありません", "起動エラー", MessageIcon::Error); }),
              "起動エラー: スクリプトがありません\n");
    EXPECT_EQ(CaptureStandardError([] { ShowMessageBox("just the text", "", MessageIcon::None); }),
              "just the text\n");
    SelectBackend("sdl");
}

TEST(MessageBox, SdlWithoutDisplayFallsBackToStandardError) {
    ASSERT_FALSE(SelectBackend("sdl"));
    ScopedVariable wayland("WAYLAND_DISPLAY", nullptr);
    {
        ScopedVariable x11("DISPLAY", nullptr);
        EXPECT_EQ(CaptureStandardError([] { ShowMessageBox("line one\nline two", "Quorvel", MessageIcon::Warning); }),
                  "Quorvel: line one\nline two\n");
    }
    // A display that cannot be reached makes SDL fail rather than wait.
    ScopedVariable x11("DISPLAY", ":987");
    EXPECT_EQ(CaptureStandardError([] { ShowMessageBox("text", "", MessageIcon::Error); }), "text\n");
}

}  // namespace
}  // namespace quorvel::platform
