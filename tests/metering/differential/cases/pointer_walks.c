// Loops that walk arrays by pointer: forward to an end pointer, backwards,
// by strides of several elements, over structures, and two pointers at once.
#include <stdint.h>
#include <stdio.h>

// Fills two static arrays from fixed formulas and passes them to one noinline function per kind of
// walk, printing each result, so the output depends on no input. The in-place reversal comes last
// because the earlier walks read numbers in its original order.
struct pair {
  int32_t key;
  int64_t value;
};

static int32_t numbers[257];
static struct pair pairs[64];

__attribute__((noinline)) int64_t forward(const int32_t* begin, const int32_t* end) {
  int64_t sum = 0;
  for (const int32_t* p = begin; p != end; ++p) sum += *p;
  return sum;
}

__attribute__((noinline)) int64_t backward(const int32_t* begin, const int32_t* end) {
  int64_t sum = 0;
  // The pointer steps down before each read, so end itself is never read.
  for (const int32_t* p = end; p != begin;) sum = sum * 3 + *--p;
  return sum;
}

__attribute__((noinline)) int64_t strided(const int32_t* begin, uint64_t count, uint64_t stride) {
  int64_t sum = 0;
  // The test is < because a stride can jump over the end: 257 elements by 5 take offsets 0 to 255,
  // 52 trips.
  for (const int32_t* p = begin; p < begin + count; p += stride) sum ^= *p << 1;
  return sum;
}

__attribute__((noinline)) int64_t keys_and_values(const struct pair* begin, const struct pair* end) {
  int64_t sum = 0;
  for (const struct pair* p = begin; p != end; ++p)
    if (p->key & 1) sum += p->value;
  return sum;
}

__attribute__((noinline)) int64_t two_pointers(int32_t* low, int32_t* high) {
  int64_t swaps = 0;
  // With 257 elements this makes 129 swaps, the last exchanging element 128 with itself.
  while (low < high) {
    int32_t t = *low;
    *low++ = *--high;
    *high = t;
    ++swaps;
  }
  return swaps;
}

int main(void) {
  for (int i = 0; i < 257; ++i) numbers[i] = (i * 37) % 101 - 50;
  for (int i = 0; i < 64; ++i) pairs[i] = (struct pair){i * 7, (int64_t)i * i - 9};
  printf("%lld\n", (long long)forward(numbers, numbers + 257));
  // Equal pointers: no trip, sum 0.
  printf("%lld\n", (long long)forward(numbers, numbers));
  printf("%lld\n", (long long)backward(numbers, numbers + 100));
  printf("%lld\n", (long long)strided(numbers, 257, 5));
  printf("%lld\n", (long long)strided(numbers, 257, 300));
  printf("%lld\n", (long long)keys_and_values(pairs, pairs + 64));
  printf("%lld %d\n", (long long)two_pointers(numbers, numbers + 257), numbers[3]);
  return 0;
}
