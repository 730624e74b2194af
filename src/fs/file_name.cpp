// CFileName: directory, base name and extension of a path.
#include "fs/file_name.h"

#include <utility>

namespace quorvel {

CFileName::CFileName(std::string path, char separator)
    : m_path(std::move(path)), m_separator(separator)
{
}

size_t CFileName::LastSeparator() const
{
    // Native paths reach this class too, so with the engine's backslash a
    // slash separates as well.
    if (m_separator == '\\') return m_path.find_last_of("\\/");
    return m_path.rfind(m_separator);
}

std::string CFileName::GetDirectory() const
{
    size_t separator = LastSeparator();
    if (separator == std::string::npos) return {};
    return m_path.substr(0, separator);
}

std::string CFileName::GetDirectoryWithSeparator() const
{
    // Up to and including the separator that was found, so a file at the root
    // ("\a.png") keeps its leading separator.
    size_t separator = LastSeparator();
    if (separator == std::string::npos) return {};
    return m_path.substr(0, separator + 1);
}

std::string CFileName::GetBaseName() const
{
    size_t separator = LastSeparator();
    size_t start = separator == std::string::npos ? 0 : separator + 1;
    size_t dot = m_path.rfind('.');
    if (dot == std::string::npos || dot < start) return m_path.substr(start);
    return m_path.substr(start, dot - start);
}

std::string CFileName::GetExtension() const
{
    size_t separator = LastSeparator();
    size_t start = separator == std::string::npos ? 0 : separator + 1;
    size_t dot = m_path.rfind('.');
    if (dot == std::string::npos || dot < start) return {};
    return m_path.substr(dot + 1);
}

std::string CFileName::GetPathWithoutExtension() const
{
    return GetDirectoryWithSeparator() + GetBaseName();
}

}  // namespace quorvel
