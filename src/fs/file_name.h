// CFileName: takes a path apart at its separator.
#pragma once

#include <string>

namespace quorvel {

class CFileName {
public:
    // With the default backslash separator a slash also separates, so native
    // paths come apart the same way; the separator found is the one kept.
    explicit CFileName(std::string path, char separator = '\\');

    std::string GetDirectory() const;               // before the last separator
    std::string GetDirectoryWithSeparator() const;  // empty stays empty
    std::string GetBaseName() const;                // file part up to the last '.'
    std::string GetExtension() const;               // after the last '.'; may be empty
    std::string GetPathWithoutExtension() const;
    const std::string& GetFullPath() const { return m_path; }

private:
    size_t LastSeparator() const;  // npos when none
    std::string m_path;
    char m_separator;
};

}  // namespace quorvel
