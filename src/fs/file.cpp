// CFile over a buffered stream, and the two file factories.
#include "fs/file.h"

#include "fs/pack_file.h"
#include "platform/platform.h"

// Positions go through the C library's long, which is 64-bit on every Linux
// target we build for; archive offsets are 32-bit anyway.
static_assert(sizeof(long) >= sizeof(int64_t), "file positions need a 64-bit long");

namespace quorvel {

namespace {

// Maps the engine's origin numbers onto the C library's; -1 for anything else.
int StreamOrigin(int origin)
{
    switch (origin) {
    case 0: return SEEK_SET;
    case 1: return SEEK_CUR;
    case 2: return SEEK_END;
    default: return -1;
    }
}

}  // namespace

CFile::~CFile()
{
    if (m_stream) std::fclose(m_stream);
}

std::shared_ptr<CFile> CFile::Clone(bool copyState) const
{
    auto clone = std::make_shared<CFile>();
    if (copyState && m_stream) {
        // A handle of its own, so the two objects never move each other's position.
        std::FILE* stream = platform::OpenForReading(m_path);
        if (!stream) return clone;
        long position = std::ftell(m_stream);
        if (position < 0 || std::fseek(stream, position, SEEK_SET) != 0) {
            std::fclose(stream);
            return clone;
        }
        clone->m_stream = stream;
        clone->m_path = m_path;
    }
    return clone;
}

bool CFile::Open(const std::string& path)
{
    if (m_stream) Close();
    std::FILE* stream = platform::OpenForReading(path);
    if (!stream) return true;
    m_stream = stream;
    m_path = path;
    return false;
}

size_t CFile::Read(void* buffer, size_t length)
{
    if (!m_stream || length == 0) return 0;
    return std::fread(buffer, 1, length, m_stream);
}

int CFile::Seek(int64_t offset, int origin)
{
    int whence = StreamOrigin(origin);
    if (!m_stream || whence < 0) return -1;
    return std::fseek(m_stream, static_cast<long>(offset), whence) == 0 ? 0 : -1;
}

int64_t CFile::Tell()
{
    if (!m_stream) return -1;
    return std::ftell(m_stream);
}

int64_t CFile::GetSize()
{
    if (!m_stream) return -1;
    long position = std::ftell(m_stream);
    if (position < 0) return -1;
    if (std::fseek(m_stream, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(m_stream);
    std::fseek(m_stream, position, SEEK_SET);
    return size;
}

int CFile::Close()
{
    if (!m_stream) return -1;
    int result = std::fclose(m_stream);
    m_stream = nullptr;
    m_path.clear();
    return result;
}

bool CFile::ReadAll(std::string& out)
{
    if (!m_stream) return true;
    int64_t position = Tell();
    int64_t size = GetSize();
    if (position < 0 || size < 0) return true;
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
