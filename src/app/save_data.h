// CSaveData: saving and loading the game. A slot file holds the whole
// scenario (position, call stack, modes, message layers and the tags that
// built their page, the tags that built every layer, the sound to replay,
// handlers, key configuration, variables); "saveg.dat" holds the read record
// and the "g." variables, "system.dat" the "s." variables. Loading a slot
// restarts the engine, puts the saved state back, finds saved positions
// again in scripts edited since, and rebuilds the screen and the sound by
// running the recorded tags again.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "lua/lua.h"
#include "save/save_file.h"

namespace quorvel {

class CQuorvel;
class CScriptBlock;
class CSerializer;

class CSaveData {
public:
    // The file autosave and the closing save write.
    static constexpr const char* kAutosaveFile = "autosave.dat";
    static constexpr const char* kSharedFile = "saveg.dat";
    static constexpr const char* kSystemFile = "system.dat";

    explicit CSaveData(CQuorvel& engine);
    ~CSaveData();
    CSaveData(const CSaveData&) = delete;
    CSaveData& operator=(const CSaveData&) = delete;

    // Writes the slot file (when file is not empty; with the backlog when
    // withBacklog), then the shared files when a "g." variable changed since
    // they were last written, or always when forceShared.
    void Save(const std::string& file, bool withBacklog, bool forceShared);
    // Loads a slot, shared or system file, first writing the shared files when
    // saveSharedFirst. True on failure (a missing or damaged file, or one of
    // another kind than expected), with the running game as it was.
    bool Load(const std::string& file, bool saveSharedFirst, std::optional<SaveKind> expected = std::nullopt);
    // The scenario written into memory and read back at once, as a slot save
    // and load without files and without the Lua handlers: the screen and
    // the sound are rebuilt as after a load (the end of a debug skip).
    void RoundTrip();
    // The kind of the file the last successful load read.
    SaveKind LastLoadedKind() const { return m_lastKind; }

    // The points where the runner and the window save by themselves: a click
    // wait (autosave.dat only when withFileName and autosaving at every wait),
    // the end of the game, the first start (the shared files are read).
    void WriteClickWaitData(bool withFileName);
    void WriteEndData();
    void LoadSharedData();
    // The window closes while the game runs.
    void WriteClosingData();

    // Where the writes go: a sink that fails on purpose (tests), or null for
    // the real file writer.
    void SetSink(ISaveFileSink* sink) { m_sink = sink; }

private:
    struct CSlotState;

    // The save folder; empty when there is none.
    std::string Folder() const;
    bool WriteFile(SaveKind kind, CSerializer& serializer, const std::string& name);
    void SaveShared();
    // The slot state read from a file into the engine, position repaired,
    // screen and sound rebuilt.
    void Restore(CSlotState& state);
    void RepairPosition(class CCaret& caret);
    void Replay();

    CQuorvel& m_engine;
    CSaveCapacity m_capacity;
    ISaveFileSink* m_sink = nullptr;
    // Files whose last write failed: the failure is logged once, until a
    // write of that file succeeds again.
    std::set<std::string> m_failing;
    SaveKind m_lastKind = SaveKind::Slot;
};

}  // namespace quorvel
