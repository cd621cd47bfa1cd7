// The peer of the launcher's `--invoke app_info`: a program that loads the same shared libraries
// (the window's toolkit and web engine among them, which the headless mode never uses) and
// answers at once, so the ratio shows what our own start-up adds to loading them.
#include <cstdio>

int main() {
    std::puts("{\"result\":null}");
    return 0;
}
