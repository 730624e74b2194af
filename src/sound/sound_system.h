// CSoundSystem: an engine's sound. It owns the decoder registry, the player
// factory and the two managers (music; effects and voices), and keeps the two
// channel models on top of them: the current and the previous music (the one
// a cross-fade is fading out), and the named effect channels, each the number
// of a sound in the effect manager. It also keeps what a save must replay:
// the last looping music tag and the last looping tag of every effect channel.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "script/script_block.h"
#include "sound/sound_manager.h"

namespace quorvel {

class CFileFactory;
class CSoundLoaders;
class CTweenRegistry;

class CSoundSystem {
public:
    // What a save keeps of the sound, to play it again after loading.
    struct CSavedState {
        bool musicLooping = false;
        CScriptBlock musicTag;
        // Channel -> its last looping effect tag, or an empty tag when the
        // last effect on it played once.
        std::map<std::string, CScriptBlock> effectTags;
    };

    // tweens: where fades and pans run. files: opens the sound files.
    CSoundSystem(CTweenRegistry& tweens, std::shared_ptr<CFileFactory> files);
    ~CSoundSystem();
    CSoundSystem(const CSoundSystem&) = delete;
    CSoundSystem& operator=(const CSoundSystem&) = delete;

    // A start: every sound stops, both managers are made anew, the channels
    // are forgotten and nothing is to be replayed.
    void Reset();

    CSoundManager& Music() { return *m_music; }
    CSoundManager& Effects() { return *m_effects; }
    const CSoundManager& Effects() const { return *m_effects; }
    int& CurrentMusic() { return m_currentMusic; }
    int& PreviousMusic() { return m_previousMusic; }
    std::map<std::string, int>& Channels() { return m_channels; }
    // The effect-manager number of the channel; 0 when there is no such channel.
    int ChannelSound(const std::string& channel) const;
    CSavedState& Saved() { return m_saved; }

    // What the runner's waits ask of the effect channels.
    bool EffectChannelExists(const std::string& channel) const { return m_channels.count(channel) != 0; }
    bool EffectChannelPlaying(const std::string& channel) const;
    // When the channel's sound started to play; true when it is not playing.
    bool EffectChannelStartTime(const std::string& channel, uint32_t& started) const;

    // Once per frame, before the script: the music manager, then the effects.
    void Update();
    // Once per frame, later: the master volumes of music and effects, and each
    // effect channel's gain (channelGain answers "s.segain.<channel>", or
    // nothing when it is not set). Channels whose sound ended are forgotten.
    void ApplyVolumes(int32_t musicVolume, int32_t effectVolume,
                      const std::function<std::optional<int32_t>(const std::string& channel)>& channelGain);
    // Avoid: both managers fall silent, or sound again.
    void SetMute(bool mute);
    bool Muted() const { return m_music->muted() && m_effects->muted(); }

private:
    CTweenRegistry& m_tweens;
    std::shared_ptr<CSoundLoaders> m_loaders;
    std::shared_ptr<ISoundPlayerFactory> m_players;
    CSoundManagerSet m_managers;
    std::unique_ptr<CSoundManager> m_music;
    std::unique_ptr<CSoundManager> m_effects;
    int m_currentMusic = 0;
    int m_previousMusic = 0;
    std::map<std::string, int> m_channels;
    CSavedState m_saved;
};

}  // namespace quorvel
