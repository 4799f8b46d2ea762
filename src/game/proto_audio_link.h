#pragma once
// game/proto_audio_link: ProtoAudio as the play controller's sound link.
//
//   ProtoAudioLink link(sfx);     // sfx: the shell's ProtoAudio
//   play.audio = &link;           // VantuPlay::sfx(cue, a, b) now plays through ProtoAudio
//
// The controller only knows the narrow PlaySounds interface (game/play_links.h); this adapter
// keeps ProtoAudio free of the game's headers. Lifetimes: the ProtoAudio must outlive the link,
// and the link the controller (or the controller is unlinked first). Frame thread only.

#include <optional>
#include <string_view>

#include "audio/proto_audio.h"
#include "game/play_links.h"

class ProtoAudioLink final : public PlaySounds {
public:
    explicit ProtoAudioLink(ProtoAudio& audio) : _audio(audio) {}
    // Forwards the cue unchanged.
    void play(std::string_view cue, std::optional<int> a, std::optional<int> b) override {
        _audio.play(cue, a, b);
    }

private:
    ProtoAudio& _audio;
};
