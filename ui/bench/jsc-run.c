// Runs one script in JavaScriptCore, the engine of the launcher's window, and prints the value of
// its last expression. The script gets now(): milliseconds from a monotonic clock, with
// microseconds. Exit 1 with the exception's text when the script throws.
#include <JavaScriptCore/JavaScript.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static JSValueRef now(JSContextRef ctx, JSObjectRef fn, JSObjectRef self, size_t argc, const JSValueRef argv[], JSValueRef* exception) {
    (void)fn, (void)self, (void)argc, (void)argv, (void)exception;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return JSValueMakeNumber(ctx, (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6);
}

static void print(JSContextRef ctx, JSValueRef v, FILE* to) {
    JSStringRef s = JSValueToStringCopy(ctx, v, NULL);
    size_t cap = JSStringGetMaximumUTF8CStringSize(s);
    char* text = malloc(cap);
    JSStringGetUTF8CString(s, text, cap);
    fprintf(to, "%s\n", text);
    free(text);
    JSStringRelease(s);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: jsc-run SCRIPT.js\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 2;
    }
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    char* source = malloc((size_t)size + 1);
    if (fread(source, 1, (size_t)size, f) != (size_t)size) return 2;
    source[size] = 0;
    fclose(f);

    JSGlobalContextRef ctx = JSGlobalContextCreate(NULL);
    JSStringRef name = JSStringCreateWithUTF8CString("now");
    JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, JSObjectMakeFunctionWithCallback(ctx, name, now), kJSPropertyAttributeNone, NULL);
    JSStringRelease(name);
    JSStringRef script = JSStringCreateWithUTF8CString(source);
    JSValueRef exception = NULL;
    JSValueRef result = JSEvaluateScript(ctx, script, NULL, NULL, 1, &exception);
    JSStringRelease(script);
    if (exception) {
        print(ctx, exception, stderr);
        return 1;
    }
    print(ctx, result, stdout);
    JSGlobalContextRelease(ctx);
    free(source);
    return 0;
}
