#include <cstdio>
int main() { std::puts("satrun: under construction"); return 2; }
