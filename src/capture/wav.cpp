// The WAV sink: the sound of the stretch as 16-bit stereo PCM. It holds nothing that
// varies between runs (no time stamps), so the same show gives the same bytes.
#include <cstring>
#include <memory>
#include <vector>

#include "capture/capture.h"

namespace {

constexpr int bitsPerSample = 16;
constexpr uint32_t wavHeaderBytes = 44;
constexpr uint32_t bytesPerFrame = soundChannels * bitsPerSample / 8;

struct Wav {
    std::string path;
    OutputFile file;
    uint64_t frames = 0;
};

void putU16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void putU32(uint8_t* at, uint32_t v) {
    putU16(at, v & 0xFFFF);
    putU16(at + 2, v >> 16);
}

// The canonical 44-byte header of a PCM WAV holding `frames` frames.
void wavHeader(uint8_t* out, uint64_t frames) {
    // A WAV counts its size in 32 bits; a longer run keeps the largest size it can state.
    const uint64_t dataBytes64 = frames * bytesPerFrame;
    const uint32_t dataBytes = dataBytes64 > 0xFFFFFFFFull - wavHeaderBytes
                                   ? uint32_t(0xFFFFFFFFull - wavHeaderBytes)
                                   : uint32_t(dataBytes64);
    std::memcpy(out, "RIFF", 4);
    putU32(out + 4, dataBytes + wavHeaderBytes - 8);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    putU32(out + 16, 16);
    putU16(out + 20, 1);   // PCM
    putU16(out + 22, soundChannels);
    putU32(out + 24, sampleRate);
    putU32(out + 28, sampleRate * bytesPerFrame);
    putU16(out + 32, bytesPerFrame);
    putU16(out + 34, bitsPerSample);
    std::memcpy(out + 36, "data", 4);
    putU32(out + 40, dataBytes);
}

bool openWav(Wav& wav, std::string& why) {
    wav.frames = 0;
    uint8_t header[wavHeaderBytes] = {};
    wavHeader(header, 0);
    return openOutputFile(wav.file, wav.path, why) && writeOutputFile(wav.file, header, sizeof header, why);
}

bool appendWav(Wav& wav, const int16_t* samples, std::string& why) {
    uint8_t bytes[samplesPerRefresh * bytesPerFrame];
    for (size_t i = 0; i < size_t(samplesPerRefresh) * soundChannels; ++i) putU16(&bytes[2 * i], uint16_t(samples[i]));
    wav.frames += samplesPerRefresh;
    return writeOutputFile(wav.file, bytes, sizeof bytes, why);
}

// The header is written again with the final sizes. A run that failed keeps the samples
// written, whole, as the run's as far as it went; one that a signal ended, or that wrote
// none, keeps nothing.
bool closeWav(Wav& wav, std::string& why) {
    if (platformEndingSignal() != 0 || wav.frames == 0) {
        abandonOutputFile(wav.file);
        return true;
    }
    uint8_t header[wavHeaderBytes] = {};
    wavHeader(header, wav.frames);
    return rewriteOutputFileStart(wav.file, header, sizeof header, why) && completeOutputFile(wav.file, why);
}

}  // namespace

CaptureSink wavSink(const std::string& path) {
    const auto wav = std::make_shared<Wav>();
    wav->path = path;
    CaptureSink sink;
    sink.open = [wav](std::string& why) { return openWav(*wav, why); };
    sink.samples = [wav](const int16_t* samples, std::string& why) {
        if (appendWav(*wav, samples, why)) return true;
        abandonOutputFile(wav->file);
        return false;
    };
    sink.finish = [wav](bool, std::string& why) {
        if (wav->file.descriptor < 0) return true;   // failed before, nothing left of it
        const bool whole = closeWav(*wav, why);
        abandonOutputFile(wav->file);
        return whole;
    };
    return sink;
}
