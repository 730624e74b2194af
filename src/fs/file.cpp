// CFile over a buffered stream, and the two file factories.
#include "fs/file.h"

#include "fs/pack_file.h"
#include "platform/platform.h"

namespace quorvel {

CFile::~CFile() = default;

// The clone gets its own handle by reopening m_path and seeking to this object's Tell position; if
// the reopen, Tell or seek fails, it is returned closed with an empty path.
std::shared_ptr<CFile> CFile::Clone(bool copyState) const
{
    auto clone = std::make_shared<CFile>();
    if (copyState && m_stream) {
        // A handle of its own, so the two objects never move each other's position.
        platform::CFileReader stream = platform::OpenForReading(m_path);
        if (!stream) return clone;
        const int64_t position = m_stream.Tell();
        if (position < 0 || stream.Seek(position, 0)) return clone;
        clone->m_stream = std::move(stream);
        clone->m_path = m_path;
    }
    return clone;
}

bool CFile::Open(const std::string& path)
{
    // An open stream is closed first, so a failed open leaves this object closed with no path.
    if (m_stream) Close();
    platform::CFileReader stream = platform::OpenForReading(path);
    if (!stream) return true;
    m_stream = std::move(stream);
    m_path = path;
    return false;
}

size_t CFile::Read(void* buffer, size_t length)
{
    if (!m_stream || length == 0) return 0;
    return m_stream.Read(buffer, length);
}

int CFile::Seek(int64_t offset, int origin)
{
    if (!m_stream) return -1;
    return m_stream.Seek(offset, origin) ? -1 : 0;
}

int64_t CFile::Tell()
{
    if (!m_stream) return -1;
    return m_stream.Tell();
}

int64_t CFile::GetSize()
{
    if (!m_stream) return -1;
    // Measures by seeking to the end and reading the position there, then seeks back so reading
    // continues where it was.
    const int64_t position = m_stream.Tell();
    if (position < 0) return -1;
    if (m_stream.Seek(0, 2)) return -1;
    const int64_t size = m_stream.Tell();
    m_stream.Seek(position, 0);
    return size;
}

int CFile::Close()
{
    if (!m_stream) return -1;
    const int result = m_stream.Close();
    // The path is cleared whatever the close returns.
    m_path.clear();
    return result;
}

bool CFile::ReadAll(std::string& out)
{
    if (!m_stream) return true;
    int64_t position = Tell();
    int64_t size = GetSize();
    if (position < 0 || size < 0) return true;
    // From the current position to the end: size 100 at position 30 gives 70 bytes; at or past the
    // end gives an empty string. On a short read, out is left untouched.
    std::string bytes(static_cast<size_t>(size > position ? size - position : 0), '\0');
    if (Read(bytes.data(), bytes.size()) != bytes.size()) return true;
    out = std::move(bytes);
    return false;
}

std::shared_ptr<CFile> CFileFactory::Create()
{
    return std::make_shared<CFile>();
}

std::shared_ptr<CFile> CQuorvelPackFileFactory::Create()
{
    return std::make_shared<CQuorvelPackFile>();
}

}  // namespace quorvel
