// A main whose every path is undefined: clang compiles it to a lone
// unreachable, so a run goes on into whatever code follows it and no build
// has a result to compare. Given as a hand-made case, the differential
// script must report it rather than compare it.
int main(void) { __builtin_unreachable(); }
