// CFile: the one small file interface every loader reads through, and its
// plain-file implementation. Operations that can fail answer true on failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace quorvel {

class CFile {
public:
    CFile() = default;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // A new closed object of the same class; with copyState it also opens its
    // own handle on the same file, at the same position.
    virtual std::shared_ptr<CFile> Clone(bool copyState) const;
    // Opens path (engine or native form) for binary reading. True on failure.
    virtual bool Open(const std::string& path);
    // Reads up to length bytes; the count read, 0 when closed.
    virtual size_t Read(void* buffer, size_t length);
    // origin 0 from start, 1 from current, 2 from end. 0 on success, -1 closed.
    virtual int Seek(int64_t offset, int origin);
    // Current position; -1 when closed or on error.
    virtual int64_t Tell();
    // Size in bytes; -1 when it cannot be read.
    virtual int64_t GetSize();
    // Closes and clears the path; the close result, -1 when not open.
    virtual int Close();
    virtual const std::string& GetPath() const { return m_path; }

    bool IsOpen() const { return m_stream.IsOpen(); }

    // Reads the whole rest of the file. True on failure (closed or a short read).
    bool ReadAll(std::string& out);

protected:
    platform::CFileReader m_stream;
    std::string m_path;
};

class CFileFactory {
public:
    virtual ~CFileFactory() = default;
    // A new, closed plain file object.
    virtual std::shared_ptr<CFile> Create();
};

class CQuorvelPackFileFactory : public CFileFactory {
public:
    // A new, closed CQuorvelPackFile: opens resolve through plain files,
    // the pack archive, its patches and nested archives.
    std::shared_ptr<CFile> Create() override;
};

}  // namespace quorvel
