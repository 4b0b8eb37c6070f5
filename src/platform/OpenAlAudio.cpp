/*
 * Plays decoded sounds through OpenAL, with a clock-driven timeline standing in when there is no
 * output. A coroutine loads each clip: it reads the bundle, decodes on the worker, then fills an
 * OpenAL buffer, and the core caches the future by path. Each player owns one source and attaches
 * a cached clip to it; until then resume() does nothing. OpenAL calls act on the current context,
 * so the code binds the core's context before it touches sources or buffers. A player's state
 * combines what the source reports with what was last asked of it.
 */
#include "platform/OpenAlAudio.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/EventLoop.h"
#include "platform/AssetBundle.h"
#include "platform/Worker.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sndfile.h>

namespace platform {

// --- decoding ---

namespace {

// libsndfile reads the bytes in memory through these callbacks.
struct MemoryFile {
    // Borrowed, so the bytes must outlive the open SNDFILE; at stays between 0 and their size.
    const Bytes* bytes;
    sf_count_t at = 0;
};

sf_count_t memLength(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes->size());
}

// Positions are clamped to the data: with 100 bytes, SEEK_END and -10 give 90, while SEEK_SET and
// 150 give 100.
sf_count_t memSeek(sf_count_t offset, int whence, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes->size());
    sf_count_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? size : 0;
    f->at = std::clamp<sf_count_t>(base + offset, 0, size);
    return f->at;
}

// Returns a short count near the end: with 100 bytes and at = 96, a request for 10 copies 4, and
// the next one returns 0.
sf_count_t memRead(void* ptr, sf_count_t count, void* user) {
    auto* f = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(f->bytes->size());
    const sf_count_t n = std::clamp<sf_count_t>(size - f->at, 0, std::max<sf_count_t>(count, 0));
    if (n > 0) {
        std::memcpy(ptr, f->bytes->data() + f->at, static_cast<size_t>(n));
    }
    f->at += n;
    return n;
}

// The sound is opened with SFM_READ; this fills the write slot of the callback table.
sf_count_t memWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memTell(void* user) {
    return static_cast<MemoryFile*>(user)->at;
}

// Limits the decoded size, not the file's, since a small compressed file can expand greatly. At 2
// bytes each this is 134217728 samples, about 25 minutes of stereo at 44100 Hz.
constexpr int64_t kMaxSampleBytes = int64_t(256) << 20;

} // namespace

DecodedSound decodeSound(const Bytes& bytes) {
    SF_VIRTUAL_IO io{memLength, memSeek, memRead, memWrite, memTell};
    MemoryFile file{&bytes};
    SF_INFO info{};
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
    if (sf == nullptr) {
        throw kit::FormatError(std::string("not a sound: ") + sf_strerror(nullptr));
    }
    // Declared after io and file, so it is destroyed before them and sf_close still finds them
    // alive, also when a check below throws.
    struct Closer {
        SNDFILE* sf;
        ~Closer() { sf_close(sf); }
    } closer{sf};
    // The upload in Core::load picks between a mono and a stereo format, so other counts must stop
    // here.
    if (info.channels < 1 || info.channels > 2) {
        throw kit::FormatError("unsupported channel count " + std::to_string(info.channels));
    }
    if (info.samplerate < 1 || info.samplerate > 384000) {
        throw kit::FormatError("unsupported sample rate " + std::to_string(info.samplerate));
    }
    DecodedSound sound;
    sound.channels = info.channels;
    sound.sampleRate = info.samplerate;
    // Read in blocks: the frame count of compressed formats is an estimate.
    const int64_t maxSamples = kMaxSampleBytes / 2;
    std::vector<int16_t> block(size_t(4096) * size_t(info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_short(sf, block.data(), 4096);
        if (got <= 0) {
            break;
        }
        // libsndfile counts frames here, the vector counts samples: 1000 stereo frames are 2000
        // samples. The limit is tested before the insert, so the vector never grows past it.
        const auto n = static_cast<size_t>(got) * size_t(info.channels);
        if (static_cast<int64_t>(sound.samples.size() + n) > maxSamples) {
            throw kit::FormatError("more than 256 MiB of samples");
        }
        sound.samples.insert(sound.samples.end(), block.begin(),
                             block.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // The loop ends the same way at the end of the data and on a decoding error; this tells them
    // apart.
    if (sf_error(sf) != SF_ERR_NO_ERROR) {
        throw kit::FormatError(std::string("cannot decode: ") + sf_strerror(sf));
    }
    // Counted from the samples really read, so the duration matches what will be played.
    sound.frames = static_cast<int64_t>(sound.samples.size()) / info.channels;
    return sound;
}

// --- the device's core: context, buffers, the decode cache ---

// A decoded sound and its OpenAL buffer (0 when silent).
struct Clip {
    int64_t durationMs = 0;
    int sampleRate = 0;
    ALuint buffer = 0;
    // alDeleteBuffers needs the owning context to be current, and it refuses a buffer that is
    // still attached to a source.
    ~Clip() {
        if (buffer != 0) {
            alDeleteBuffers(1, &buffer);
        }
    }
};

// Must be owned by a shared_ptr, because clip() calls shared_from_this() to keep the core alive
// during a load.
struct OpenAlAudioDevice::Core : std::enable_shared_from_this<Core> {
    kit::EventLoop& loop;
    std::shared_ptr<AssetBundle> assets;
    std::shared_ptr<Worker> worker;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::map<std::string, kit::Future<std::shared_ptr<Clip>>> clips;

    Core(kit::EventLoop& loop, std::shared_ptr<AssetBundle> assets, std::shared_ptr<Worker> worker)
        : loop(loop), assets(std::move(assets)), worker(std::move(worker)) {}

    // The order matters: buffers go while their context is current, then the context is released
    // and destroyed, and the device is closed last.
    ~Core() {
        bind();
        clips.clear();
        if (context != nullptr) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device != nullptr) {
            alcCloseDevice(device);
        }
    }

    bool output() const { return context != nullptr; }

    // Several devices may exist (tests); each call makes this one's context current.
    void bind() const {
        if (context != nullptr && alcGetCurrentContext() != context) {
            alcMakeContextCurrent(context);
        }
    }

    // The map holds futures rather than finished clips, so a request made while the same path is
    // still loading joins that load instead of starting a second one.
    kit::Future<std::shared_ptr<Clip>> clip(const std::string& path) {
        auto it = clips.find(path);
        if (it != clips.end() && !it->second.hasError()) {
            return it->second;
        }
        // A failed read is tried again by the next request.
        auto future = load(shared_from_this(), path);
        clips[path] = future;
        return future;
    }

    // A static coroutine that takes its arguments by value: the frame then owns the core and the
    // path, and both survive the suspensions.
    static kit::Future<std::shared_ptr<Clip>> load(std::shared_ptr<Core> self, std::string path) {
        std::shared_ptr<DecodedSound> sound;
        try {
            const std::string key = "assets/" + path;
            auto read = self->assets->load(key);
            SharedBytes bytes = co_await read;
            // The job holds its own reference to the bytes, so they stay alive for as long as the
            // worker needs them.
            std::function<std::shared_ptr<DecodedSound>()> job = [bytes] {
                return std::make_shared<DecodedSound>(decodeSound(*bytes));
            };
            auto decoded = self->worker->run(std::move(job));
            sound = co_await decoded;
        } catch (const std::exception& e) {
            throw kit::Error("AudioPlayer: cannot play " + path + ": " + e.what());
        }
        auto clip = std::make_shared<Clip>();
        clip->durationMs = sound->durationMs();
        clip->sampleRate = sound->sampleRate;
        if (self->output()) {
            self->bind();
            // Clears an error left by earlier calls, so the check below reports only on this
            // buffer. If it throws, the clip's destructor deletes a buffer that was already
            // generated.
            alGetError();
            alGenBuffers(1, &clip->buffer);
            alBufferData(clip->buffer, sound->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                         sound->samples.data(),
                         static_cast<ALsizei>(sound->samples.size() * sizeof(int16_t)),
                         sound->sampleRate);
            if (alGetError() != AL_NO_ERROR) {
                throw kit::Error("AudioPlayer: cannot play " + path + ": the output refused it");
            }
        }
        co_return clip;
    }
};

// --- the player ---

namespace {

class OpenAlPlayer : public AudioPlayer, public std::enable_shared_from_this<OpenAlPlayer> {
public:
    explicit OpenAlPlayer(std::shared_ptr<OpenAlAudioDevice::Core> core)
        : core_(std::move(core)), timeline_(core_->loop.clock()) {
        // Without output source_ stays 0, the sign for the methods below to answer from timeline_
        // and skip OpenAL.
        if (core_->output()) {
            core_->bind();
            alGenSources(1, &source_);
        }
    }

    // The source goes before the clip, as a buffer cannot be deleted while a source uses it.
    ~OpenAlPlayer() override {
        if (source_ != 0) {
            core_->bind();
            alSourceStop(source_);
            alDeleteSources(1, &source_);
        }
        clip_.reset();
    }

    PlayerState state() const override {
        if (source_ == 0) {
            return timeline_.state();
        }
        core_->bind();
        ALint s = AL_INITIAL;
        alGetSourcei(source_, AL_SOURCE_STATE, &s);
        if (s == AL_PLAYING) {
            return PlayerState::playing;
        }
        if (s == AL_PAUSED) {
            return PlayerState::paused;
        }
        // The output stops a play that ran to its end; one we stopped ourselves reads stopped.
        return wanted_ == PlayerState::playing || wanted_ == PlayerState::completed
                       ? PlayerState::completed
                       : PlayerState::stopped;
    }
    ReleaseMode releaseMode() const override {
        return loop_ ? ReleaseMode::loop : ReleaseMode::release;
    }
    double volume() const override { return volume_; }
    const std::string& source() const override { return path_; }

    // Playing or paused, the source's sample offset is converted: 22050 samples at 44100 Hz are
    // 500 ms. In other states the answer is where the next play will start, which is 0 after a
    // sound ran out unless a seek followed.
    int64_t position() const override {
        if (source_ == 0) {
            return timeline_.position();
        }
        const PlayerState s = state();
        if (s != PlayerState::playing && s != PlayerState::paused) {
            return pendingMs_;
        }
        core_->bind();
        ALint offset = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        return clip_ && clip_->sampleRate > 0 ? int64_t(offset) * 1000 / clip_->sampleRate : 0;
    }

    kit::Future<void> setSource(const std::string& path) override {
        return attach(shared_from_this(), path);
    }

    // The mode is kept in loop_ as well, since attach() applies it again to each new clip.
    kit::Future<void> setReleaseMode(ReleaseMode mode) override {
        loop_ = mode == ReleaseMode::loop;
        timeline_.setLoop(loop_);
        if (source_ != 0) {
            core_->bind();
            alSourcei(source_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
        }
        return ready();
    }

    kit::Future<void> setVolume(double volume) override {
        // NaN compares false with both bounds and would pass through clamp, so it is turned into
        // silence first; 1.5 becomes 1.
        volume_ = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
        if (source_ != 0) {
            core_->bind();
            alSourcef(source_, AL_GAIN, static_cast<ALfloat>(volume_));
        }
        return ready();
    }

    // Moves a playing or paused source at once. In other states the position waits in pendingMs_
    // for the next resume(). The upper bound applies only once a clip gives a duration.
    kit::Future<void> seek(int64_t ms) override {
        ms = std::max<int64_t>(ms, 0);
        if (clip_) {
            ms = std::min(ms, clip_->durationMs);
        }
        timeline_.seek(ms);
        pendingMs_ = ms;
        if (source_ != 0 && clip_) {
            const PlayerState s = state();
            if (s == PlayerState::playing || s == PlayerState::paused) {
                core_->bind();
                alSourcei(source_, AL_SAMPLE_OFFSET, sampleOffset(ms));
                pendingMs_ = 0;
            } else if (s == PlayerState::completed) {
                // The next play of an ended sound starts here.
                wanted_ = PlayerState::stopped;
            }
        }
        return ready();
    }

    // A paused source continues where it stands. One that is stopped or has ended is rewound and
    // given pendingMs_ as its start, so an ended sound plays again from 0 unless seek() chose
    // another place.
    kit::Future<void> resume() override {
        if (!clip_) {
            return ready();
        }
        timeline_.resume();
        if (source_ != 0) {
            const PlayerState s = state();
            if (s != PlayerState::playing) {
                core_->bind();
                if (s != PlayerState::paused) {
                    alSourceRewind(source_);
                    alSourcei(source_, AL_SAMPLE_OFFSET, sampleOffset(pendingMs_));
                }
                alSourcePlay(source_);
            }
        }
        pendingMs_ = 0;
        wanted_ = PlayerState::playing;
        return ready();
    }

    // Only a playing source is paused; otherwise wanted_ keeps its value, so a sound that ran to
    // its end still reads completed.
    kit::Future<void> pause() override {
        timeline_.pause();
        if (source_ != 0 && state() == PlayerState::playing) {
            core_->bind();
            alSourcePause(source_);
            wanted_ = PlayerState::paused;
        }
        return ready();
    }

    kit::Future<void> stop() override {
        timeline_.stop();
        if (source_ != 0) {
            core_->bind();
            alSourceStop(source_);
        }
        pendingMs_ = 0;
        // Makes state() report stopped rather than completed once the source has halted.
        wanted_ = PlayerState::stopped;
        return ready();
    }

    // The value is taken at the call and delivered by a posted task, so a source attached in
    // between does not change it. Empty when no clip is attached.
    kit::Future<std::optional<int64_t>> getDuration() override {
        std::optional<int64_t> d;
        if (clip_) {
            d = clip_->durationMs;
        }
        kit::Completer<std::optional<int64_t>> done;
        core_->loop.post([done, d]() mutable { done.complete(d); });
        return done.future();
    }

private:
    // Holding self by value keeps the player alive until the load ends. The old sound plays on
    // meanwhile, and it stays attached if the load fails, because co_await throws before anything
    // is changed.
    static kit::Future<void> attach(std::shared_ptr<OpenAlPlayer> self, std::string path) {
        auto load = self->core_->clip(path);
        auto clip = co_await load;
        // OpenAL refuses a new buffer on a playing or paused source, so the stop must come first.
        self->stop();
        self->clip_ = clip;
        self->path_ = path;
        self->timeline_.load(clip->durationMs);
        if (self->source_ != 0) {
            self->core_->bind();
            alSourcei(self->source_, AL_BUFFER, static_cast<ALint>(clip->buffer));
            alSourcei(self->source_, AL_LOOPING, self->loop_ ? AL_TRUE : AL_FALSE);
        }
    }

    // Converts milliseconds to a per-channel sample offset: 1500 ms at 44100 Hz give 66150. The
    // cap keeps the result within a 32-bit ALint.
    ALint sampleOffset(int64_t ms) const {
        if (!clip_) {
            return 0;
        }
        return static_cast<ALint>(std::min<int64_t>(ms * clip_->sampleRate / 1000, INT32_MAX));
    }

    // Effects take place at once; the result is ready at once.
    static kit::Future<void> ready() { return kit::readyFuture(); }

    std::shared_ptr<OpenAlAudioDevice::Core> core_;
    // Kept in step with each command even when a source exists, but state() and position() read it
    // only without one.
    PlaybackTimeline timeline_;
    ALuint source_ = 0;
    std::shared_ptr<Clip> clip_;
    std::string path_;
    bool loop_ = false;
    double volume_ = 1;
    // Start position in ms for the next play that does not continue a paused one; resume() uses it
    // up and sets it to 0.
    int64_t pendingMs_ = 0;
    // What we last asked of the output, to tell a play that ended from one we stopped.
    PlayerState wanted_ = PlayerState::stopped;
};

} // namespace

OpenAlAudioDevice::OpenAlAudioDevice(kit::EventLoop& loop, std::shared_ptr<AssetBundle> assets,
                                     std::shared_ptr<Worker> worker,
                                     std::optional<std::string> deviceName)
    : core_(std::make_shared<Core>(loop, std::move(assets), std::move(worker))) {
    // A null name asks OpenAL for the default device.
    core_->device = alcOpenDevice(deviceName ? deviceName->c_str() : nullptr);
    if (core_->device != nullptr) {
        core_->context = alcCreateContext(core_->device, nullptr);
        // A device without a context cannot play, so it is closed and the core looks the same as
        // if none had been opened.
        if (core_->context == nullptr) {
            alcCloseDevice(core_->device);
            core_->device = nullptr;
        }
    }
    if (core_->context == nullptr) {
        kit::console::log("AudioPlayer: no audio device, sounds stay silent");
        return;
    }
    alcMakeContextCurrent(core_->context);
}

OpenAlAudioDevice::~OpenAlAudioDevice() = default;

std::shared_ptr<AudioPlayer> OpenAlAudioDevice::createPlayer() {
    return std::make_shared<OpenAlPlayer>(core_);
}

bool OpenAlAudioDevice::hasOutput() const {
    return core_->output();
}

} // namespace platform
