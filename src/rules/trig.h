#pragma once
// rules/trig: sine and cosine that give the same bits on every platform.
//
// A race shot is flown by the server and predicted by every client, natively and in the
// browser, and both must stop it in the same place to the last bit. The C library's sin and
// cos are accurate but not correctly rounded, and the native and WebAssembly libraries round
// differently in the last place. These use only +, -, * and / (exact to IEEE 754 on every
// platform the game builds for, with no fused multiply-add in the rules' build), so their
// results depend on nothing but the argument.
//
//   const SinCos sc = VantuTrig::sin_cos(angle);   // sc.sin, sc.cos
//
// Accuracy: within 2 units in the last place of the true value for |angle| <= 1e6 (the aim
// range is -pi..0); beyond that still deterministic, but less accurate. A non-finite angle
// gives NaN for both. Pure functions, no state.

struct SinCos {
    double sin = 0;
    double cos = 1;
};

class VantuTrig {
public:
    static SinCos sin_cos(double angle);
};
