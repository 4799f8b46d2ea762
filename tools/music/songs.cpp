// The game's music: ten loops composed from a few building blocks.
//
// Each song is a key, a tempo and a row of eight-bar sections; a section names its chord per bar,
// which melody motif it sings (or none), and how busy the drums and the arpeggio are. Melodies
// come from a seeded phrase generator: a two-bar rhythm and a contour are made once per motif and
// re-sung over each pair of chords, snapping strong beats to chord tones, so the hook returns
// every time its section does (that repetition is what makes a loop catchy). Every section ends
// its melody on a chord tone, and the last section leads back into the first chord, so the loop
// point sounds like the start of a phrase, not a cut.
#include "songs.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace music {
namespace {

const int MAJOR[7] = {0, 2, 4, 5, 7, 9, 11};
const int MINOR[7] = {0, 2, 3, 5, 7, 8, 10};
const int DORIAN[7] = {0, 2, 3, 5, 7, 9, 10};
const int MIXO[7] = {0, 2, 4, 5, 7, 9, 10};
const int LYDIAN[7] = {0, 2, 4, 6, 7, 9, 11};

struct Rand {
    uint64_t s;
    double next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return double(s >> 11) / 9007199254740992.0;
    }
    int below(int n) { return int(next() * n) % n; }
};

struct Style {
    int root;           // MIDI note of the key's tonic around the bass register (e.g. 48 = C3)
    const int* scale;
    Voice lead, arp_voice, pad_voice, bass_voice;
    std::string kick, snare, hat, kick_light, hat_light;  // 16 steps per bar
    std::string bass_pat{};  // 16 steps: R root, 5 fifth, O octave, 3 third, . rest
    std::string arp_pat{};   // 16 steps: 0..3 chord tone index, . rest
    std::string rhythm[2]{};  // 32 steps (two bars) per motif: x onset, - hold, . rest
    double lead_vel = 0.8, arp_vel = 0.35, pad_vel = 0.4, bass_vel = 0.8, drum_vel = 0.8;
    int lead_octave = 2;    // octaves above root for the melody
    bool clap = false, shaker = false, open_hat = false;
};

struct Section {
    int chords[8];
    int motif;   // -1 none, 0 A, 1 B
    int drums;   // 0 none, 1 light, 2 full
    bool arp;
    bool pad = true;
};

class Composer {
public:
    Composer(Song& song, const Style& st) : _song(song), _st(st), _rng{song.seed} {}

    int pitch(int degree, int octave) const {
        int o = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
        int d = degree - o * 7;
        return _st.root + 12 * (octave + o) + _st.scale[d];
    }

    void add(double beat, double len, double p, double vel, Voice v, double pan, double send) {
        _song.notes.push_back({beat, len, p, vel, v, pan, send});
    }

    void section(int first_bar, const Section& s) {
        for (int b = 0; b < 8; ++b) {
            int bar = first_bar + b, deg = s.chords[b];
            double beat0 = bar * 4.0;
            if (s.pad) {
                for (int k : {0, 2, 4}) add(beat0, 4.0, pitch(deg + k, 1), _st.pad_vel, _st.pad_voice, (k - 2) * 0.2, 0.8);
            }
            // Bass.
            for (int i = 0; i < 16; ++i) {
                char c = _st.bass_pat[size_t(i)];
                if (c == '.') continue;
                int j = i + 1;
                while (j < 16 && _st.bass_pat[size_t(j)] == '.') ++j;
                int d = c == '5' ? deg + 4 : c == '3' ? deg + 2 : deg;
                double p = pitch(d, 0) + (c == 'O' ? 12 : 0);
                add(beat0 + i * 0.25, (j - i) * 0.25 * 0.85, p, _st.bass_vel, _st.bass_voice, 0, 0.05);
            }
            if (s.arp) {
                for (int i = 0; i < 16; ++i) {
                    char c = _st.arp_pat[size_t(i)];
                    if (c == '.') continue;
                    int idx = c - '0';
                    int d = deg + (idx == 3 ? 7 : idx * 2);
                    add(beat0 + i * 0.25, 0.22, pitch(d, 2), _st.arp_vel * (i % 4 == 0 ? 1.0 : 0.8), _st.arp_voice,
                        (i % 2 ? 0.35 : -0.35), 0.5);
                }
            }
            drums(beat0, s.drums, b == 7);
        }
        if (s.motif >= 0) melody(first_bar, s);
    }

private:
    void drums(double beat0, int level, bool fill) {
        if (level == 0) return;
        const std::string& k = level == 2 ? _st.kick : _st.kick_light;
        const std::string& h = level == 2 ? _st.hat : _st.hat_light;
        double v = _st.drum_vel;
        for (int i = 0; i < 16; ++i) {
            double at = beat0 + i * 0.25;
            if (k[size_t(i)] != '.') add(at, 0.1, 36, v * (k[size_t(i)] == 'X' ? 1.0 : 0.85), Voice::Kick, 0, 0.0);
            if (level == 2 && _st.snare[size_t(i)] != '.')
                add(at, 0.1, 38, v * 0.8, _st.clap ? Voice::Clap : Voice::Snare, 0.05, 0.35);
            char hc = h[size_t(i)];
            if (hc == 'x') add(at, 0.05, 42, v * (i % 4 == 2 ? 0.55 : 0.4), _st.shaker ? Voice::Shaker : Voice::Hat, 0.3, 0.1);
            if (hc == 'o') add(at, 0.2, 46, v * 0.45, Voice::OpenHat, 0.3, 0.15);
        }
        if (fill && level == 2) {
            // A small tom run into the next section.
            for (int i = 0; i < 3; ++i) add(beat0 + 3.25 + i * 0.25, 0.2, 50 - i * 5, v * 0.7, Voice::Tom, -0.3 + i * 0.3, 0.3);
        }
    }

    // Shape of a motif: per onset, a step offset in scale degrees, made once per motif.
    struct Shape {
        std::vector<int> step, len, offset;
    };
    Shape& shape(int motif) {
        if (_shapes[motif].step.empty()) {
            Rand r{_song.seed * 31 + uint64_t(motif) * 7 + 3};
            const std::string& rh = _st.rhythm[motif];
            Shape sh;
            int cur = motif == 0 ? 2 : 4;  // start on the third (A) or the fifth (B)
            int n = 0;
            for (int i = 0; i < 32; ++i) {
                if (rh[size_t(i)] != 'x') continue;
                int j = i + 1;
                while (j < 32 && rh[size_t(j)] == '-') ++j;
                if (n > 0) {
                    // Mostly steps, some leaps, with an arch: up in the first bar, down after.
                    double u = r.next();
                    int dir = i < 14 ? 1 : -1;
                    if (u < 0.2) cur += 0;
                    else if (u < 0.7) cur += dir;
                    else if (u < 0.85) cur -= dir;
                    else cur += 2 * dir;
                    cur = std::clamp(cur, -2, 9);
                }
                sh.step.push_back(i);
                sh.len.push_back(j - i);
                sh.offset.push_back(cur);
                ++n;
            }
            _shapes[motif] = sh;
        }
        return _shapes[motif];
    }

    void melody(int first_bar, const Section& s) {
        Shape& sh = shape(s.motif);
        for (int pair = 0; pair < 4; ++pair) {
            int bar = first_bar + pair * 2;
            for (size_t n = 0; n < sh.step.size(); ++n) {
                int step = sh.step[n];
                int chord = s.chords[pair * 2 + step / 16];
                int d = sh.offset[n];
                bool strong = step % 8 == 0 || sh.len[n] >= 6;
                bool last = pair == 3 && n + 1 == sh.step.size();
                // Strong notes land on a tone of the chord under them; the last note of the
                // section settles on the chord's root.
                int target = chord + d;
                if (strong || last) {
                    int best = target, dist = 99;
                    for (int k = -14; k <= 14; ++k) {
                        int cand = chord + k;
                        int rel = ((k % 7) + 7) % 7;
                        if (last ? rel != 0 : (rel != 0 && rel != 2 && rel != 4)) continue;
                        if (std::abs(cand - target) < dist) {
                            dist = std::abs(cand - target);
                            best = cand;
                        }
                    }
                    target = best;
                }
                // Variation: the third pair answers the first a step higher.
                if (pair == 2 && !last) target += 1;
                double len = sh.len[n] * 0.25;
                if (last) len = std::max(len, 1.5);
                add(bar * 4.0 + step * 0.25, len * 0.92, pitch(target, _st.lead_octave), _st.lead_vel,
                    _st.lead, 0.1, 0.6);
            }
        }
    }

    Song& _song;
    const Style& _st;
    Rand _rng;
    Shape _shapes[2];
};

Song compose(const std::string& name, double bpm, uint64_t seed, double target, double reverb,
             double echo, const Style& st, const std::vector<Section>& sections) {
    Song song;
    song.name = name;
    song.bpm = bpm;
    song.seed = seed;
    song.bars = int(sections.size()) * 8;
    song.target_rms = target;
    song.reverb = reverb;
    song.echo = echo;
    Composer c(song, st);
    for (size_t i = 0; i < sections.size(); ++i) c.section(int(i) * 8, sections[i]);
    return song;
}

// Progressions as scale degrees per bar (0 = I, 3 = IV, 4 = V, 5 = vi, 1 = ii).
constexpr Section S(std::initializer_list<int> ch, int motif, int drums, bool arp, bool pad = true) {
    Section s{{0, 0, 0, 0, 0, 0, 0, 0}, motif, drums, arp, pad};
    int i = 0;
    for (int c : ch) s.chords[i++] = c;
    return s;
}

}  // namespace

// Loudness: every file is mastered to EVEN / gain, so that the player's per-track gain brings
// them all to the same level.
constexpr double EVEN = 0.13;

std::vector<TrackPlan> track_plans() {
    return {{"solo", "audio/music-solo.ogg", 1.0},
            {"race", "audio/music-race.ogg", 0.89},
            {"menu", "audio/worlds/menu-title.ogg", 0.85},
            {"autumn", "audio/worlds/autumn-stage-select.ogg", 1.05},
            {"snow", "audio/worlds/snow-icy-realm.ogg", 1.25},
            {"beach", "audio/worlds/beach-in-game-1.ogg", 0.98},
            {"reef", "audio/worlds/reef-heavenly-loop.ogg", 3.0},
            {"candy", "audio/worlds/candy-champ-de-tournesol.ogg", 1.35},
            {"cherry", "audio/worlds/cherry-another-august.ogg", 2.1},
            {"canyon", "audio/worlds/canyon-soaking-wet.ogg", 1.55}};
}

Song song_for(const TrackPlan& t) {
    double target = EVEN / t.gain;
    const std::string four = "X...x...X...x...", snare24 = "....x.......x...";
    if (t.name == "solo") {
        // Bright, bouncy pop in C: square-wave hook over a plucked arpeggio.
        Style st{48, MAJOR, Voice::Square, Voice::Pluck, Voice::Pad, Voice::Bass,
                 four, snare24, "x.x.x.x.x.x.x.xo", "X.......X.......", "x...x...x...x..."};
        st.bass_pat = "R..R..5.R..R.5.O";
        st.arp_pat = "0.12.30.21.3.2.1";
        st.rhythm[0] = "x.x.x---x.x.x-x-x-..x.x.x---....";
        st.rhythm[1] = "x---x.x.x---x...x.x.x.x.x-------";
        st.lead_vel = 0.62;
        return compose(t.name, 128, 101, target, 0.35, 0.22, st,
                       {S({0, 4, 5, 3, 0, 4, 3, 4}, 0, 2, false), S({0, 4, 5, 3, 0, 4, 3, 4}, 0, 2, true),
                        S({3, 4, 2, 5, 3, 4, 1, 4}, 1, 2, true), S({5, 3, 0, 4, 5, 3, 1, 4}, -1, 1, true),
                        S({0, 4, 5, 3, 0, 4, 3, 4}, 0, 2, true)});
    }
    if (t.name == "race") {
        // Driving A minor: octave-bouncing bass, four on the floor, sixteenth hats.
        Style st{45, MINOR, Voice::Lead, Voice::Pluck, Voice::Pad, Voice::Bass,
                 "X...X...X...X...", snare24, "xxxxxxxxxxxxxxxo", "X...X...X...X...", "x.x.x.x.x.x.x.x."};
        st.bass_pat = "R.O.R.O.R.O.R.O.";
        st.arp_pat = "0123012301230123";
        st.rhythm[0] = "x.x.x.x-x---x.x.x.x.x.x-x-------";
        st.rhythm[1] = "x-x-x-x-x.x.x---x-x-x-x-x-------";
        st.lead_vel = 0.5;
        st.lead_octave = 2;
        st.arp_vel = 0.28;
        return compose(t.name, 150, 202, target, 0.25, 0.18, st,
                       {S({0, 5, 2, 6, 0, 5, 2, 6}, 0, 2, true), S({0, 5, 2, 6, 0, 5, 2, 6}, 0, 2, true),
                        S({5, 6, 0, 0, 5, 6, 4, 4}, 1, 2, true), S({0, 5, 2, 6, 0, 5, 2, 6}, -1, 2, true),
                        S({5, 6, 0, 0, 5, 6, 4, 4}, 1, 2, true), S({0, 5, 2, 6, 0, 5, 2, 4}, 0, 2, true)});
    }
    if (t.name == "menu") {
        // Calm F major: soft pads, a bell tune, a brushed pulse.
        Style st{41, MAJOR, Voice::Bell, Voice::Keys, Voice::Pad, Voice::SubBass,
                 "X.......X.......", "................", "..x...x...x...x.", "X...............", "........x......."};
        st.bass_pat = "R.......5.......";
        st.arp_pat = "0...2...1...3...";
        st.rhythm[0] = "x---x---x-------x---x-x-x-------";
        st.rhythm[1] = "x-------x---x---x---x---x-------";
        st.lead_vel = 0.5;
        st.drum_vel = 0.45;
        st.shaker = true;
        st.arp_vel = 0.3;
        return compose(t.name, 90, 303, target, 0.7, 0.3, st,
                       {S({0, 3, 5, 4, 0, 3, 1, 4}, 0, 1, false), S({0, 3, 5, 4, 0, 3, 1, 4}, 0, 1, true),
                        S({3, 0, 3, 4, 5, 3, 1, 4}, 1, 1, true), S({0, 3, 5, 4, 0, 3, 1, 4}, -1, 1, true)});
    }
    if (t.name == "autumn") {
        // Warm D mixolydian stroll: plucked tune, keys, light drums.
        Style st{50, MIXO, Voice::Pluck, Voice::Keys, Voice::Pad, Voice::Bass,
                 "X.....x.X.......", snare24, "x.xxx.xxx.xxx.xx", "X.......X.......", "x...x...x...x..."};
        st.bass_pat = "R.....5.R...3...";
        st.arp_pat = "0..1..2.0..1..2.";
        st.rhythm[0] = "x.x.x---x.x---..x.x.x.x-x-------";
        st.rhythm[1] = "x---x.x-x---x...x---x.x-x-------";
        st.lead_vel = 0.75;
        st.lead_octave = 2;
        return compose(t.name, 110, 404, target, 0.4, 0.2, st,
                       {S({0, 6, 3, 0, 0, 6, 3, 4}, 0, 2, false), S({0, 6, 3, 0, 0, 6, 3, 4}, 0, 2, true),
                        S({3, 3, 0, 0, 6, 6, 4, 4}, 1, 2, true), S({0, 6, 3, 0, 1, 6, 3, 4}, 0, 1, true)});
    }
    if (t.name == "snow") {
        // Icy E minor: glassy bells, marimba arpeggio, soft beat.
        Style st{40, MINOR, Voice::Bell, Voice::Marimba, Voice::Pad, Voice::SubBass,
                 "X.......X.......", "....x.......x...", "x.x.x.x.x.x.x.x.", "X.......X.......", "x...x...x...x..."};
        st.bass_pat = "R.......R...5...";
        st.arp_pat = "0.1.2.3.2.1.0.1.";
        st.rhythm[0] = "x---x.x.x---x---x.x.x---x-------";
        st.rhythm[1] = "x.x.x---x.x.x---x---x---x-------";
        st.lead_vel = 0.55;
        st.drum_vel = 0.6;
        st.arp_vel = 0.3;
        return compose(t.name, 100, 505, target, 0.65, 0.3, st,
                       {S({0, 5, 2, 6, 0, 5, 3, 4}, 0, 1, true), S({0, 5, 2, 6, 0, 5, 3, 4}, 0, 2, true),
                        S({5, 3, 0, 4, 5, 3, 6, 4}, 1, 2, true), S({0, 5, 2, 6, 0, 5, 3, 4}, -1, 1, true)});
    }
    if (t.name == "beach") {
        // Sunny G major: marimba melody, bouncing bass, shaker groove.
        Style st{43, MAJOR, Voice::Marimba, Voice::Pluck, Voice::Pad, Voice::Bass,
                 "X..x..x.X..x..x.", "....x.......x...", "x.xxx.xxx.xxx.xx", "X.......X.......", "x.x.x.x.x.x.x.x."};
        st.bass_pat = "R..5..R.R..5..O.";
        st.arp_pat = "..0...1...2...1.";
        st.rhythm[0] = "x.x-x.x-x.x.x---x.x-x.x-x-------";
        st.rhythm[1] = "x---x---x.x.x.x.x---x---x-------";
        st.lead_vel = 0.9;
        st.shaker = true;
        return compose(t.name, 118, 606, target, 0.35, 0.15, st,
                       {S({0, 3, 4, 0, 0, 3, 4, 4}, 0, 2, false), S({0, 3, 4, 0, 0, 3, 4, 4}, 0, 2, true),
                        S({3, 3, 0, 5, 1, 4, 0, 4}, 1, 2, true), S({0, 3, 4, 0, 5, 3, 1, 4}, -1, 1, true),
                        S({0, 3, 4, 0, 0, 3, 4, 4}, 0, 2, true)});
    }
    if (t.name == "reef") {
        // Heavenly E-flat lydian: long pads, slow bells, no drums.
        Style st{39, LYDIAN, Voice::Bell, Voice::Bell, Voice::Pad, Voice::SubBass,
                 "................", "................", "................", "................", "................"};
        st.bass_pat = "R...............";
        st.arp_pat = "0.......2.......";
        st.rhythm[0] = "x-------x---x---x---------------";
        st.rhythm[1] = "x---x---x-------x-------x-------";
        st.lead_vel = 0.45;
        st.pad_vel = 0.5;
        st.arp_vel = 0.25;
        return compose(t.name, 80, 707, target, 0.9, 0.35, st,
                       {S({0, 1, 0, 1, 5, 4, 1, 4}, 0, 0, false), S({0, 1, 0, 1, 5, 4, 1, 4}, 0, 0, true),
                        S({3, 4, 5, 1, 3, 4, 1, 4}, 1, 0, true)});
    }
    if (t.name == "candy") {
        // Sugary B-flat major: square lead and pluck, claps on the backbeat.
        Style st{46, MAJOR, Voice::Square, Voice::Pluck, Voice::Pad, Voice::Bass,
                 four, snare24, "x.x.x.x.x.x.x.x.", "X.......X.......", "x...x...x...x..."};
        st.clap = true;
        st.bass_pat = "R.R.5.R.R.R.5.O.";
        st.arp_pat = "0.2.1.3.0.2.1.3.";
        st.rhythm[0] = "x.x.x.x.x---x---x.x.x.x.x-------";
        st.rhythm[1] = "x-x-x-x.x.x.x---x---x-x-x-------";
        st.lead_vel = 0.6;
        return compose(t.name, 124, 808, target, 0.3, 0.2, st,
                       {S({0, 5, 3, 4, 0, 5, 3, 4}, 0, 2, true), S({0, 5, 3, 4, 0, 5, 3, 4}, 0, 2, true),
                        S({3, 4, 5, 5, 3, 4, 1, 4}, 1, 2, true), S({0, 5, 3, 4, 0, 5, 3, 4}, -1, 1, true),
                        S({3, 4, 5, 5, 3, 4, 1, 4}, 1, 2, true)});
    }
    if (t.name == "cherry") {
        // Mellow A major, late-summer feel: electric keys tune, gentle groove.
        Style st{45, MAJOR, Voice::Keys, Voice::Marimba, Voice::Pad, Voice::SubBass,
                 "X......xX.......", snare24, "x.x.x.x.x.x.x.x.", "X.......X.......", "x...x...x...x..."};
        st.bass_pat = "R......5R...3...";
        st.arp_pat = "0...1...2...1...";
        st.rhythm[0] = "x---x.x-x-------x.x.x---x-------";
        st.rhythm[1] = "x.x.x---x.x.x---x---x---x-------";
        st.lead_vel = 0.7;
        st.drum_vel = 0.6;
        return compose(t.name, 96, 909, target, 0.55, 0.25, st,
                       {S({0, 2, 5, 3, 0, 2, 1, 4}, 0, 1, false), S({0, 2, 5, 3, 0, 2, 1, 4}, 0, 2, true),
                        S({3, 4, 2, 5, 3, 4, 1, 4}, 1, 2, true), S({0, 2, 5, 3, 0, 2, 1, 4}, 0, 1, true)});
    }
    // "canyon": funky D dorian, syncopated bass and claps.
    Style st{38, DORIAN, Voice::Lead, Voice::Pluck, Voice::Pad, Voice::Bass,
             "X..x..X...X..x..", snare24, "x.xox.xxx.xox.xx", "X.........X.....", "x.x.x.x.x.x.x.x."};
    st.clap = true;
    st.bass_pat = "R..R..O.R.5..3.R";
    st.arp_pat = "0.0.2.0.3.0.2.1.";
    st.rhythm[0] = "x..x..x.x---x...x..x..x.x-------";
    st.rhythm[1] = "x-x-x...x-x-x...x.x.x.x.x-------";
    st.lead_vel = 0.45;
    return compose(t.name, 105, 1010, target, 0.35, 0.2, st,
                   {S({0, 0, 3, 3, 0, 0, 3, 4}, 0, 2, true), S({0, 0, 3, 3, 0, 0, 3, 4}, 0, 2, true),
                    S({6, 6, 3, 3, 6, 6, 4, 4}, 1, 2, true), S({0, 0, 3, 3, 0, 0, 3, 4}, -1, 1, true),
                    S({0, 0, 3, 3, 0, 0, 3, 4}, 0, 2, true)});
}

}  // namespace music
