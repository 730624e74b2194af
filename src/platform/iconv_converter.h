// One converter of the C library's character-set facility, for the code that
// builds its own mapping tables from the published code pages.
#pragma once

#include <string>
#include <string_view>

namespace quorvel::platform {

// A converter between two named sets ("CP932", "UTF-16LE", ...). It carries
// state, so one object must not be used by two threads at once.
class CIconvConverter {
public:
    CIconvConverter(const char* to, const char* from);
    ~CIconvConverter();
    CIconvConverter(const CIconvConverter&) = delete;
    CIconvConverter& operator=(const CIconvConverter&) = delete;

    // False when this system has no converter between the two sets.
    bool IsOpen() const;

    // Converts the whole of text into out. True on failure: no converter, or a
    // byte sequence that is invalid, cut off or has no mapping in the target.
    bool Convert(std::string_view text, std::string& out);

    enum class EStop { Done, Invalid, Incomplete, NoConverter };
    // Converts text from its start, in the converter's initial state, and
    // appends the result to out up to the first sequence it cannot convert:
    // Invalid (not in the source set, or no mapping in the target) or
    // Incomplete (cut off by the end). text is left at that sequence, so a
    // caller can write its own replacement, skip it and go on.
    EStop ConvertSome(std::string_view& text, std::string& out);

private:
    void* m_cd;
};

}  // namespace quorvel::platform
