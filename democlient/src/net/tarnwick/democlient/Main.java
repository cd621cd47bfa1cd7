package net.tarnwick.democlient;

import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.lang.management.ManagementFactory;
import java.net.HttpURLConnection;
import java.net.URL;
import java.nio.charset.StandardCharsets;
import java.nio.file.DirectoryStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * A stand-in game client for development and tests. It reports what the launcher gave it
 * (never a secret's value, only its length) and the descriptors it holds, asks the launcher
 * bridge once for a fresh token, and exits with the status it is told after the delay it is told.
 *
 * Exit status: property tarnwick.demo.exit or variable TARNWICK_DEMO_EXIT (default 0).
 * Delay before exiting: property tarnwick.demo.delayms or variable TARNWICK_DEMO_DELAY_MS
 * (milliseconds, default 0).
 */
public final class Main {
    private static final List<String> SECRET_PROPERTIES = List.of("tarnwick.launchtoken");
    private static final List<String> SECRET_VARIABLES =
            List.of("HL_SESSION_ID", "HL_ACCESS_TOKEN", "HL_REFRESH_TOKEN", "TARNWICK_LAUNCHER_SECRET");
    private static final List<String> VARIABLES = List.of("HL_SESSION_ID", "HL_CHARACTER_ID", "HL_DISPLAY_NAME",
            "HL_ACCESS_TOKEN", "HL_REFRESH_TOKEN", "TARNWICK_LAUNCHER_BRIDGE", "TARNWICK_LAUNCHER_SECRET",
            "JAVA_TOOL_OPTIONS");

    public static void main(String[] args) throws Exception {
        System.out.println("demo-client: started");
        // The whole command line in order, as the launcher built it.
        String[] commandLine = ProcessHandle.current().info().arguments().orElse(null);
        if (commandLine != null) {
            for (String a : commandLine) System.out.println("argv: " + hideToken(a));
        } else {
            for (String a : ManagementFactory.getRuntimeMXBean().getInputArguments()) System.out.println("argv: " + hideToken(a));
        }

        Map<String, String> props = new TreeMap<>();
        for (String name : System.getProperties().stringPropertyNames()) {
            if (name.startsWith("tarnwick.")) props.put(name, System.getProperty(name));
        }
        for (Map.Entry<String, String> e : props.entrySet()) {
            String v = SECRET_PROPERTIES.contains(e.getKey()) ? "<length " + e.getValue().length() + ">" : e.getValue();
            System.out.println("property: " + e.getKey() + "=" + v);
        }
        for (String name : VARIABLES) {
            String v = System.getenv(name);
            if (v == null) {
                System.out.println("env: " + name + " unset");
            } else if (SECRET_VARIABLES.contains(name)) {
                System.out.println("env: " + name + " <length " + v.length() + ">");
            } else {
                System.out.println("env: " + name + "=" + v);
            }
        }
        System.out.println("cwd: " + System.getProperty("user.dir"));
        listDescriptors();
        askBridge();

        long delay = number("tarnwick.demo.delayms", "TARNWICK_DEMO_DELAY_MS", 0);
        int status = (int) number("tarnwick.demo.exit", "TARNWICK_DEMO_EXIT", 0);
        if (delay > 0) Thread.sleep(delay);
        System.out.println("exit: " + status);
        System.out.flush();
        System.exit(status);
    }

    /** What this process holds open, one "fd: N -> target" line each, before it opens anything itself. */
    private static void listDescriptors() {
        Path dir = Paths.get("/proc/self/fd");
        if (!Files.isDirectory(dir)) dir = Paths.get("/dev/fd");
        List<Integer> numbers = new ArrayList<>();
        try (DirectoryStream<Path> entries = Files.newDirectoryStream(dir)) {
            for (Path e : entries) {
                try {
                    numbers.add(Integer.parseInt(e.getFileName().toString()));
                } catch (NumberFormatException ignored) {
                    // not a descriptor
                }
            }
        } catch (IOException e) {
            System.out.println("fd: unreadable " + e);
            return;
        }
        Collections.sort(numbers);
        for (int n : numbers) {
            String target;
            try {
                target = Files.readSymbolicLink(dir.resolve(Integer.toString(n))).toString();
            } catch (IOException | UnsupportedOperationException e) {
                target = "?"; // the listing's own descriptor is gone by now
            }
            System.out.println("fd: " + n + " -> " + target);
        }
    }

    private static String hideToken(String arg) {
        String prefix = "-Dtarnwick.launchtoken=";
        if (!arg.startsWith(prefix)) return arg;
        return prefix + "<length " + (arg.length() - prefix.length()) + ">";
    }

    private static long number(String property, String variable, long fallback) {
        String v = System.getProperty(property);
        if (v == null) v = System.getenv(variable);
        if (v == null || v.isBlank()) return fallback;
        try {
            return Long.parseLong(v.trim());
        } catch (NumberFormatException e) {
            return fallback;
        }
    }

    private static void askBridge() {
        String base = System.getenv("TARNWICK_LAUNCHER_BRIDGE");
        String secret = System.getenv("TARNWICK_LAUNCHER_SECRET");
        if (base == null || secret == null || base.isEmpty()) {
            System.out.println("bridge: none");
            return;
        }
        try {
            HttpURLConnection c = (HttpURLConnection) new URL(base + "/session-token").openConnection();
            c.setRequestMethod("POST");
            c.setRequestProperty("x-tarnwick-bridge", secret);
            c.setConnectTimeout(5000);
            c.setReadTimeout(30000);
            c.setDoOutput(true);
            try (OutputStream out = c.getOutputStream()) {
                out.write(new byte[0]);
            }
            int status = c.getResponseCode();
            InputStream in = status < 400 ? c.getInputStream() : c.getErrorStream();
            String body = in == null ? "" : new String(in.readAllBytes(), StandardCharsets.UTF_8);
            if (status != 200) {
                System.out.println("bridge: status " + status + " " + body);
                return;
            }
            Matcher id = Pattern.compile("\"account_id\"\\s*:\\s*(-?\\d+)").matcher(body);
            Matcher name = Pattern.compile("\"display_name\"\\s*:\\s*\"((?:\\\\.|[^\"\\\\])*)\"").matcher(body);
            Matcher token = Pattern.compile("\"token\"\\s*:\\s*\"((?:\\\\.|[^\"\\\\])*)\"").matcher(body);
            System.out.println("bridge: account_id=" + (id.find() ? id.group(1) : "?")
                    + " display_name=" + (name.find() ? unescape(name.group(1)) : "?")
                    + " token-length=" + (token.find() ? unescape(token.group(1)).length() : -1));
        } catch (Exception e) {
            System.out.println("bridge: failed " + e);
        }
    }

    private static String unescape(String s) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < s.length(); i++) {
            char c = s.charAt(i);
            if (c != '\\' || i + 1 >= s.length()) {
                b.append(c);
                continue;
            }
            char e = s.charAt(++i);
            switch (e) {
                case 'n': b.append('\n'); break;
                case 't': b.append('\t'); break;
                case 'r': b.append('\r'); break;
                case 'b': b.append('\b'); break;
                case 'f': b.append('\f'); break;
                case 'u':
                    if (i + 4 < s.length()) {
                        b.append((char) Integer.parseInt(s.substring(i + 1, i + 5), 16));
                        i += 4;
                    }
                    break;
                default: b.append(e);
            }
        }
        return b.toString();
    }
}
