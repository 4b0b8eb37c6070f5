#pragma once
// The real audio device: OpenAL Soft plays, libsndfile decodes (MP3, WAV, Ogg, FLAC) on the
// worker. Each path is read from the asset bundle ("assets/" + path) and decoded once; the decoded
// buffer is shared by every player that plays it and kept for the device's life.
//
// Without an audio device (none can be opened) the constructor prints one console line and the
// players stay silent: sounds are still decoded, so durations are known, and states follow the
// loop's clock. Tests run headless with `ALSOFT_DRIVERS=null`, OpenAL Soft's output that plays
// into nothing in real time.
//
// Ownership: the device and its players share one core (the OpenAL context and the buffers), which
// goes away with the last of them. The bundle and the worker are shared with the other platform
// services.
#include "platform/AudioPlayer.h"
#include "platform/Bytes.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {
class EventLoop;
}

namespace platform {

class AssetBundle;
class Worker;

class OpenAlAudioDevice : public AudioDevice {
public:
    // Opens the named output device, or the default one.
    OpenAlAudioDevice(kit::EventLoop& loop, std::shared_ptr<AssetBundle> assets,
                      std::shared_ptr<Worker> worker,
                      std::optional<std::string> deviceName = std::nullopt);
    ~OpenAlAudioDevice() override;

    std::shared_ptr<AudioPlayer> createPlayer() override;
    // False when no output device could be opened (players are silent).
    bool hasOutput() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

// A sound decoded to 16-bit samples, interleaved.
struct DecodedSound {
    int channels = 0;
    int sampleRate = 0;
    int64_t frames = 0;
    std::vector<int16_t> samples;

    int64_t durationMs() const { return sampleRate > 0 ? frames * 1000 / sampleRate : 0; }
};

// Decodes a whole sound file held in memory; kit::FormatError with libsndfile's reason for bytes
// it cannot read, more than two channels, or more than 256 MiB of samples. Thread-safe.
DecodedSound decodeSound(const Bytes& bytes);

} // namespace platform
