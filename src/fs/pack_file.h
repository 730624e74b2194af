// Pack archives: the archive table, patches, nested archives and members read
// through the CFile interface.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "fs/file.h"
#include "save/serializer.h"

namespace quorvel {

class CPackFile : public CFile {
public:
    // Where one member lives: the archive file holding it, its first byte and size.
    class CFileInfo : public ISerializable {
    public:
        std::string path;
        int32_t offset = 0;
        int32_t size = 0;
        void serialize(CSerializer& serializer) override;
        void deserialize(CSerializer& serializer) override;
    };

    // One loaded archive file (patch entries merged into the main archive's table).
    class CArchive {
    public:
        std::string path;
        std::unordered_map<std::string, CFileInfo> entries;
        int version = 0;  // the digit of the archive's magic
        bool membersScrambled = false;
        std::array<uint8_t, 20> memberKey{};
        // The patch archives whose entries were merged in, by path: their
        // members are read from their own files with their own keys.
        std::unordered_map<std::string, std::shared_ptr<CArchive>> patches;
    };

    CPackFile() = default;
    ~CPackFile() override;

    std::shared_ptr<CFile> Clone(bool copyState) const override;
    bool Open(const std::string& name) override;
    size_t Read(void* buffer, size_t length) override;
    int Seek(int64_t offset, int origin) override;
    int64_t Tell() override;
    int64_t GetSize() override;
    int Close() override;

    // Opens a member straight from an archive object, skipping plain files and
    // the resolution order (tools read archives this way). True on failure.
    bool OpenMember(const std::shared_ptr<CArchive>& archive, const std::string& name);

    // Path of the archive the current member came from; empty for a plain file.
    std::string GetArchivePath() const;
    // Replaces names with every entry of the archive at path, patches included,
    // sorted by name. True when the archive could not be loaded.
    static bool ListArchive(const std::string& path, std::vector<std::string>& names);
    // When set, Read returns the stored bytes without descrambling.
    void SetRaw(bool raw) { m_raw = raw; }
    // When set, Open passes over a plain file of the name and looks in the
    // archives only (a Lua include that failed in the plain file tries the
    // archive's copy).
    void SetArchivesOnly(bool archivesOnly) { m_archivesOnly = archivesOnly; }
    // The archive object for path, loaded (with its patches unless isPatch) on
    // first use and kept in the archive table. Empty on failure.
    static std::shared_ptr<CArchive> LoadArchive(const std::string& path, bool isPatch);
    static std::shared_ptr<CArchive> GetArchive(const std::string& path) { return LoadArchive(path, false); }

protected:
    // Takes over this object's member on a handle of its own (Clone).
    void CopyStateTo(CPackFile& clone) const;

    CFileInfo m_member;
    std::shared_ptr<CArchive> m_archive;
    bool m_raw = false;
    bool m_archivesOnly = false;

private:
    // Opens entry (found in archive's table) and positions at its start.
    bool OpenEntry(const std::shared_ptr<CArchive>& archive, const CFileInfo& entry, const std::string& name);

    // Position of the stream in the file, kept here so reads need no ftell.
    int64_t m_position = 0;
};

// The engine's file class: CPackFile plus magic paths (":alias\rest").
class CQuorvelPackFile : public CPackFile {
public:
    std::shared_ptr<CFile> Clone(bool copyState) const override;
    bool Open(const std::string& name) override;
};

// Process-wide state of the file layer.
const std::string& GetPackPath();
void SetPackPath(const std::string& path);
// An empty directory removes the alias.
void SetMagicPath(const std::string& alias, const std::string& directory);
// Empties the archive table and the table of names known to be absent.
void ClearArchiveCaches();

// The engine's 20-byte archive index key, shared with quorvel-pack.
const std::array<uint8_t, 20>& PackIndexKey();

}  // namespace quorvel
