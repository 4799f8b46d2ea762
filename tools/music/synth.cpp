// The synthesizer, the loop renderer and the Ogg Vorbis writer; see synth.h.
#include "synth.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace music {
namespace {

// Turns a song's notes into a finished stereo loop and writes one to disk. render asks voice for a
// mono buffer per note, pans it into two dry buffers and a mono send, runs the send through echo
// and reverb, then wraps the sum to loop length and evens its level; write_ogg encodes such a
// result. One Noise generator serves a whole render, so adding, reordering or lengthening a noisy
// note changes the random values of those after it. Oscillators, filters and reverb carry state
// from sample to sample, so samples must be computed in order.
constexpr double TAU = 6.283185307179586;

// Xorshift generator. The state must not be zero: shifts and xors would keep it there and next
// would return -1 forever.
struct Noise {
    uint64_t s;
    double next() {  // -1 .. 1
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The top 53 bits fit a double exactly; 0 maps to -1 and the largest value lands just
        // below 1.
        return double(s >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }
};

double midi_hz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

// Band-limited step correction for the saw and pulse oscillators.
double blep(double t, double dt) {
    // t is the phase in 0..1 and dt its step per sample. Just after a wrap the result climbs from
    // -1 to 0, and just before one from 0 to 1, so subtracting it from a saw pulls both sides of
    // the jump to the midpoint.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Low-pass whose output moves a fraction a towards the input each sample. Callers get a high-pass
// by subtracting lp(x) from x.
struct OnePole {
    double a = 1, y = 0;
    void set(double hz) { a = 1.0 - std::exp(-TAU * std::min(hz, RATE * 0.45) / RATE); }
    double lp(double x) { return y += a * (x - y); }
};

// Attack-decay-sustain-release envelope, the release starting at the note's end.
double adsr(double t, double len, double a, double d, double s, double r) {
    // Also evaluated at len for the release, so a note that ends early fades from the level it
    // reached: with a 0.012 s attack, a 0.006 s note releases from 0.5, not from the sustain
    // level.
    auto level = [&](double u) {
        if (u < a) return u / a;
        if (u < a + d) return 1.0 - (1.0 - s) * (u - a) / d;
        return s;
    };
    if (t < len) return level(t);
    double rel = t - len;
    return rel >= r ? 0.0 : level(len) * (1.0 - rel / r);
}

// How long a voice rings past its note, seconds.
double tail_of(Voice v) {
    // This time is added to the note's length to size its buffer, so it must cover the voice's
    // release: Pad fades for 0.9 s within its 1.2 s.
    switch (v) {
    case Voice::Pluck: return 0.8;
    case Voice::Bell: return 2.2;
    case Voice::Marimba: return 0.6;
    case Voice::Keys: return 1.2;
    case Voice::Pad: return 1.2;
    case Voice::Kick: return 0.45;
    case Voice::OpenHat: return 0.35;
    case Voice::Tom: return 0.4;
    default: return 0.25;
    }
}

// Renders one note into mono samples (starting at the note's onset).
std::vector<float> voice(const Note& n, double len, Noise& noise) {
    double f = midi_hz(n.pitch);
    int count = int((len + tail_of(n.voice)) * RATE);
    // At least one sample is allocated, but the loops below run to count, so a zero count yields a
    // single silent sample.
    std::vector<float> out(size_t(std::max(count, 1)), 0.0f);
    double ph = 0, ph2 = 0, ph3 = 0;
    OnePole lp1, lp2, hp;
    double v = n.velocity;
    switch (n.voice) {
    case Voice::Lead: {
        lp1.set(2600);
        lp2.set(4200);
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE;
            // Vibrato is absent for the first 0.18 s, then grows to its full 0.4 percent depth at
            // 0.43 s.
            double vib = 1.0 + 0.004 * std::sin(TAU * 5.2 * t) * std::min(1.0, std::max(0.0, t - 0.18) * 4);
            double dt = f * vib / RATE, dt2 = f * vib * 1.004 / RATE;
            ph += dt;
            if (ph >= 1) ph -= 1;
            ph2 += dt2;
            if (ph2 >= 1) ph2 -= 1;
            double s = (2 * ph - 1 - blep(ph, dt)) + (2 * ph2 - 1 - blep(ph2, dt2));
            double e = adsr(t, len, 0.012, 0.18, 0.62, 0.14);
            out[i] = float(lp2.lp(lp1.lp(s * 0.3)) * e * v);
        }
        break;
    }
    case Voice::Square: {
        lp1.set(3400);
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE;
            double dt = f / RATE;
            ph += dt;
            if (ph >= 1) ph -= 1;
            // The rising edge is at phase 0 and the falling one at 0.5, so the second correction
            // is taken half a cycle on and with the opposite sign.
            double sq = (ph < 0.5 ? 1.0 : -1.0) + blep(ph, dt) - blep(std::fmod(ph + 0.5, 1.0), dt);
            double e = adsr(t, len, 0.005, 0.12, 0.5, 0.09);
            out[i] = float(lp1.lp(sq * 0.32) * e * v);
        }
        break;
    }
    case Voice::Pluck: {
        // Karplus-Strong string: a noise burst circulating in a delay line with a soft filter.
        int period = std::max(2, int(std::lround(RATE / f)));
        // The line holds one cycle in whole samples: 440 Hz needs 100.2 and gets 100. The minimum
        // of 2 keeps a very high pitch from leaving it empty, which would make i % period divide
        // by zero.
        std::vector<double> line(static_cast<size_t>(period), 0.0);
        for (auto& x : line) x = noise.next();
        double prev = 0;
        for (int i = 0; i < count; ++i) {
            size_t k = size_t(i % period);
            double x = line[k];
            // Averaging neighbours dulls the tone on each trip round the line, and 0.996 drains
            // it. High notes make more trips per second, so they die sooner.
            double y = 0.5 * (x + prev) * 0.996;
            prev = x;
            line[k] = y;
            double t = double(i) / RATE;
            double e = t < len ? 1.0 : std::max(0.0, 1.0 - (t - len) / 0.25);
            out[i] = float(x * 0.55 * e * v);
        }
        break;
    }
    case Voice::Bell:
    case Voice::Keys: {
        bool bell = n.voice == Voice::Bell;
        double ratio = bell ? 3.5 : 1.0, decay = bell ? 1.3 : 0.9;
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE;
            // Modulation depth falls from 2.35 (bell) or 1.55 (keys) towards 0.15, so the strike
            // is bright and the ring close to a pure sine.
            double index = (bell ? 2.2 : 1.4) * std::exp(-t / (bell ? 0.35 : 0.25)) + 0.15;
            double m = std::sin(TAU * f * ratio * t) * index;
            double s = std::sin(TAU * f * t + m);
            double e = std::exp(-t / decay) * std::min(1.0, t / 0.003);
            if (t > len) e *= std::max(0.0, 1.0 - (t - len) / (bell ? 1.6 : 0.5));
            out[i] = float(s * e * v * 0.5);
        }
        break;
    }
    case Voice::Marimba: {
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE;
            // The overtone two octaves up dies within a fraction of the fundamental's time,
            // leaving a short knock at the onset. Note length only sets how much is rendered.
            double s = std::sin(TAU * f * t) * std::exp(-t / 0.32) +
                       0.35 * std::sin(TAU * f * 4.0 * t) * std::exp(-t / 0.05);
            out[i] = float(s * v * 0.55 * std::min(1.0, t / 0.002));
        }
        break;
    }
    case Voice::Pad: {
        lp1.set(1400);
        lp2.set(1400);
        double dts[3] = {f / RATE, f * 1.006 / RATE, f * 0.994 / RATE};
        // Staggered starting phases keep the three detuned saws from jumping together at the
        // onset.
        double phs[3] = {0, 0.33, 0.66};
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE, s = 0;
            for (int k = 0; k < 3; ++k) {
                phs[k] += dts[k];
                if (phs[k] >= 1) phs[k] -= 1;
                s += 2 * phs[k] - 1 - blep(phs[k], dts[k]);
            }
            double e = adsr(t, len, 0.35, 0.3, 0.85, 0.9);
            out[i] = float(lp2.lp(lp1.lp(s * 0.16)) * e * v);
        }
        break;
    }
    case Voice::Bass:
    case Voice::SubBass: {
        bool sub = n.voice == Voice::SubBass;
        lp1.set(sub ? 300 : 700);
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE;
            double dt = f / RATE;
            ph += dt;
            if (ph >= 1) ph -= 1;
            double saw = 2 * ph - 1 - blep(ph, dt);
            // The sine reads the same phase as the saw, so the two stay locked and never drift
            // into cancelling each other.
            double s = lp1.lp(saw) * (sub ? 0.25 : 0.55) + std::sin(TAU * ph) * 0.6;
            double e = adsr(t, len, 0.004, sub ? 0.3 : 0.16, sub ? 0.8 : 0.6, 0.06);
            out[i] = float(s * e * v * 0.7);
        }
        break;
    }
    case Voice::Kick: {
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE;
            double fr = 48 + 110 * std::exp(-t / 0.035);
            // Phase is accumulated because the frequency slides from 158 Hz down to 48 Hz;
            // computing it as frequency times t would bend the pitch wrongly.
            ph += fr / RATE;
            double s = std::sin(TAU * ph) * std::exp(-t / 0.3) + noise.next() * 0.12 * std::exp(-t / 0.004);
            out[i] = float(s * v * 0.9);
        }
        break;
    }
    case Voice::Snare:
    case Voice::Clap: {
        bool clap = n.voice == Voice::Clap;
        lp1.set(clap ? 2600 : 5200);
        hp.set(clap ? 900 : 1200);
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE;
            double x = noise.next();
            double band = lp1.lp(x);
            // Removing a lower low-pass from a higher one leaves a band, roughly 900 to 2600 Hz
            // for the clap.
            band -= hp.lp(band);
            double env;
            if (clap) {
                // The envelope restarts every 11 ms, giving bursts at 0, 11 and 22 ms before the
                // longer tail takes over at 33 ms.
                double u = std::fmod(t, 0.011);
                env = t < 0.033 ? std::exp(-u / 0.004) : std::exp(-(t - 0.033) / 0.11);
            } else {
                env = std::exp(-t / 0.13);
            }
            double tone = clap ? 0 : std::sin(TAU * 185 * t) * std::exp(-t / 0.05) * 0.5;
            out[i] = float((band * 1.6 * env + tone) * v * 0.7);
        }
        break;
    }
    case Voice::Hat:
    case Voice::OpenHat:
    case Voice::Shaker: {
        double decay = n.voice == Voice::Hat ? 0.028 : n.voice == Voice::OpenHat ? 0.16 : 0.05;
        hp.set(n.voice == Voice::Shaker ? 4500 : 7000);
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE;
            double x = noise.next();
            double h = x - hp.lp(x);
            double env = n.voice == Voice::Shaker ? std::min(1.0, t / 0.012) * std::exp(-t / decay)
                                                   : std::exp(-t / decay);
            out[i] = float(h * env * v * 0.45);
        }
        break;
    }
    case Voice::Tom: {
        for (int i = 0; i < count; ++i) {
            double t = double(i) / RATE;
            // The note's pitch does matter here: a 200 Hz tom starts at 320 Hz and settles to 200.
            double fr = f * (1.0 + 0.6 * std::exp(-t / 0.05));
            ph += fr / RATE;
            out[i] = float(std::sin(TAU * ph) * std::exp(-t / 0.22) * v * 0.7);
        }
        break;
    }
    }
    (void)ph3;
    return out;
}

// Freeverb-style stereo reverb: parallel damped combs into series allpasses.
struct Reverb {
    struct Comb {
        std::vector<float> buf;
        size_t i = 0;
        float store = 0;
    };
    struct Allpass {
        std::vector<float> buf;
        size_t i = 0;
    };
    Comb combs[2][4];
    Allpass alls[2][2];
    float feedback, damp;

    explicit Reverb(double room) {
        // Unequal delay lengths keep the echoes from piling up on the same samples. The second
        // channel's lines are 23 samples longer, so the same mono input gives each side a
        // different tail.
        const int cd[4] = {1116, 1277, 1422, 1557}, ad[2] = {556, 441};
        for (int ch = 0; ch < 2; ++ch) {
            for (int k = 0; k < 4; ++k) combs[ch][k].buf.assign(size_t(cd[k] + ch * 23), 0.0f);
            for (int k = 0; k < 2; ++k) alls[ch][k].buf.assign(size_t(ad[k] + ch * 23), 0.0f);
        }
        // Room 0..1 maps to 0.72..0.94. Feedback must stay below 1 or the combs would never die
        // away.
        feedback = float(0.72 + 0.22 * room);
        damp = 0.32f;
    }
    // Call once per sample and channel, in order, since each call advances that channel's delay
    // lines. The output is wet only; the caller adds the dry signal.
    float process(int ch, float x) {
        float sum = 0;
        for (auto& c : combs[ch]) {
            float y = c.buf[c.i];
            // Low-passing what is fed back makes high frequencies fade faster than low ones.
            c.store = y * (1 - damp) + c.store * damp;
            c.buf[c.i] = x + c.store * feedback;
            if (++c.i >= c.buf.size()) c.i = 0;
            sum += y;
        }
        for (auto& a : alls[ch]) {
            float b = a.buf[a.i];
            float y = -sum + b;
            a.buf[a.i] = sum + b * 0.5f;
            if (++a.i >= a.buf.size()) a.i = 0;
            sum = y;
        }
        return sum;
    }
};

// Leaves samples below 0.7 untouched and bends larger ones towards 0.99, with the slope matching
// at the join: 1.0 becomes about 0.925.
double limit(double x) {
    double a = std::fabs(x);
    if (a < 0.7) return x;
    return std::copysign(0.7 + 0.29 * std::tanh((a - 0.7) / 0.29), x);
}

}  // namespace

Stereo render(const Song& song) {
    const double spb = 60.0 / song.bpm;
    // Bars and bpm must be positive, because L is the divisor when the tail is folded. 32 bars at
    // 120 bpm give 64 s, or 2,822,400 samples.
    const size_t L = size_t(std::lround(song.seconds() * RATE));
    const size_t T = size_t(8 * RATE);  // longest ring-out: voice tails, echoes and reverb
    std::vector<float> dl(L + T), dr(L + T), send(L + T);
    // The added constant keeps seed 0 from producing the generator's stuck zero state.
    Noise noise{song.seed * 0x9E3779B97F4A7C15ull + 12345};
    for (const Note& n : song.notes) {
        double len = n.length * spb;
        auto mono = voice(n, len, noise);
        // Beats must not be negative, as the position is an unsigned index.
        size_t at = size_t(std::lround(n.beat * spb * RATE));
        // Equal-power panning: the squares of the gains sum to 1, so centre gives about 0.707 on
        // both sides.
        double gl = std::cos((n.pan + 1) * M_PI / 4), gr = std::sin((n.pan + 1) * M_PI / 4);
        // Every onset ramps in over 1.5 ms: no voice starts with a step, so a hit on the loop's
        // first sample joins the loop's end as smoothly as anywhere else.
        const double ramp = 0.0015 * RATE;
        for (size_t i = 0; i < mono.size() && at + i < L + T; ++i) {
            float s = mono[i] * float(std::min(1.0, double(i) / ramp));
            dl[at + i] += float(s * gl);
            dr[at + i] += float(s * gr);
            send[at + i] += float(s * n.send);
        }
    }
    // Echo on the send bus (a dotted eighth, softened each repeat), then the reverb.
    if (song.echo > 0) {
        size_t d = size_t(std::lround(0.75 * spb * RATE));
        OnePole soft;
        soft.set(3000);
        // Reads send values that already contain echoes, so each repeat spawns the next, and the
        // loop must run forwards. An echo of 0.3 gives a second repeat near 0.09; at 1 or above,
        // repeats would not be sure to fade.
        for (size_t i = d; i < L + T; ++i) send[i] += float(soft.lp(send[i - d]) * song.echo);
    }
    Reverb rv(song.reverb);
    Stereo out;
    out.l.assign(L, 0.0f);
    out.r.assign(L, 0.0f);
    std::vector<float> wl(L + T), wr(L + T);
    for (size_t i = 0; i < L + T; ++i) {
        float x = send[i] * 0.05f;
        wl[i] = dl[i] + rv.process(0, x);
        wr[i] = dr[i] + rv.process(1, x);
    }
    // Fold everything that rings past the loop's end back onto its start.
    for (size_t i = 0; i < L + T; ++i) {
        // The modulo also handles loops shorter than the 8 s tail, which wraps round more than
        // once.
        out.l[i % L] += wl[i];
        out.r[i % L] += wr[i];
    }
    // Even the loudness: scale to the target RMS, limit the peaks, and settle the scale again.
    for (int pass = 0; pass < 3; ++pass) {
        // Limiting lowers the RMS, so it is measured again on each pass. The floor avoids dividing
        // by zero for a silent song, which stays silent.
        double g = song.target_rms / std::max(1e-9, rms(out));
        for (size_t i = 0; i < L; ++i) {
            out.l[i] = float(limit(out.l[i] * g));
            out.r[i] = float(limit(out.r[i] * g));
        }
    }
    return out;
}

// Averages over both channels together; r must be at least as long as l. An empty buffer gives 0.
double rms(const Stereo& pcm) {
    double s = 0;
    for (size_t i = 0; i < pcm.l.size(); ++i) s += double(pcm.l[i]) * pcm.l[i] + double(pcm.r[i]) * pcm.r[i];
    return pcm.l.empty() ? 0 : std::sqrt(s / (2.0 * pcm.l.size()));
}

bool write_ogg(const Stereo& pcm, const std::string& path, double quality, uint32_t serial) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, RATE, float(quality)) != 0) {
        std::fclose(f);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "vantu_music");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, int(serial));
    ogg_packet h0, h1, h2;
    vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
    ogg_stream_packetin(&os, &h0);
    ogg_stream_packetin(&os, &h1);
    ogg_stream_packetin(&os, &h2);
    ogg_page og;
    bool ok = true;
    // After one failed write ok stays false and later writes are skipped, while encoding runs on
    // to the shared cleanup.
    auto put = [&](const ogg_page& p) {
        ok = ok && std::fwrite(p.header, 1, size_t(p.header_len), f) == size_t(p.header_len);
        ok = ok && std::fwrite(p.body, 1, size_t(p.body_len), f) == size_t(p.body_len);
    };
    while (ogg_stream_flush(&os, &og)) put(og);
    const size_t chunk = 4096;
    size_t pos = 0, n = pcm.l.size();
    bool eos = false;
    while (!eos) {
        // 10000 samples go in as 4096, 4096 and 1808; the next take is 0, which tells the encoder
        // that the input has ended.
        size_t take = std::min(chunk, n - pos);
        if (take == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, int(take));
            std::memcpy(buf[0], pcm.l.data() + pos, take * sizeof(float));
            std::memcpy(buf[1], pcm.r.data() + pos, take * sizeof(float));
            vorbis_analysis_wrote(&vd, int(take));
            pos += take;
        }
        // Each block must be analysed and handed to the bitrate manager before its packets can be
        // fetched. A chunk may yield no block yet, or several.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    put(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
        // pageout may hold back a partly filled page, so the last one is forced out. Setting eos
        // regardless ends the loop even if no page carried the end mark.
        if (take == 0) {
            while (ogg_stream_flush(&os, &og)) {
                put(og);
                if (ogg_page_eos(&og)) eos = true;
            }
            eos = true;
        }
    }
    // Torn down in reverse order of setup, since the block refers to the analysis state and that
    // state to vi.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // fclose stands first so that it runs even when ok is false; it can also report a failure in
    // writing buffered data.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace music
