// Loops left by several edges: a search that breaks out, returns from the
// middle of a loop, a goto out of two nested loops, and exits taken on the
// first trip.
#include <stdint.h>
#include <stdio.h>

static int32_t table[200];

__attribute__((noinline)) int find(int32_t wanted, int limit) {
  int i = 0;
  for (; i < limit; ++i) {
    if (table[i] == wanted) break;
    if (table[i] > 1000) return -2;
  }
  return i == limit ? -1 : i;
}

__attribute__((noinline)) int returns_inside(int limit, int32_t stop) {
  int32_t sum = 0;
  for (int i = 0; i < limit; ++i) {
    sum += table[i];
    if (sum > stop) return i;
    if (table[i] == 13) return -i;
  }
  return sum;
}

__attribute__((noinline)) int out_of_two(int rows, int columns, int32_t wanted) {
  int found = -1;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      if (table[(r * columns + c) % 200] == wanted) {
        found = r * 1000 + c;
        goto done;
      }
done:
  return found;
}

int main(void) {
  for (int i = 0; i < 200; ++i) table[i] = (i * 53) % 199;
  table[150] = 2000;
  printf("%d %d %d %d\n", find(table[77], 200), find(-5, 100), find(-5, 200), find(table[0], 200));
  printf("%d %d %d\n", returns_inside(200, 5000), returns_inside(200, 1 << 30), returns_inside(0, 0));
  printf("%d %d\n", out_of_two(20, 10, table[123]), out_of_two(3, 3, -1));
  return 0;
}
