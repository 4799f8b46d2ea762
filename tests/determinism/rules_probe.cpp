// rules_probe: prints the rules' determinism hashes, one "name hex" line each. Built natively
// and for WebAssembly (run under node); the browser tests check that both print the same, so
// the web client predicts every race shot exactly as the server judges it.
#include <cstdio>

#include "rules/race_hash.h"

int main() {
    std::printf("race %016llx\n", static_cast<unsigned long long>(race_hash::seeded_race().hash));
    std::printf("trig %016llx\n", static_cast<unsigned long long>(race_hash::trig_hash()));
    return 0;
}
