// A small module for the module loader's tests.
extern "C" int tw_test_module_answer() { return 42; }
