// Reads each file named on the command line with the Java platform's own properties reader and
// prints its map, so the launcher's reader can be compared with it. Texts are printed as the
// hexadecimal of their UTF-8 bytes to keep the output free of encoding questions.
import java.io.FileInputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.util.Properties;
import java.util.TreeMap;

public class PropsDump {
    static String hex(String s) {
        StringBuilder b = new StringBuilder();
        for (byte x : s.getBytes(StandardCharsets.UTF_8)) b.append(String.format("%02x", x & 0xff));
        return b.toString();
    }

    public static void main(String[] args) throws Exception {
        StringBuilder out = new StringBuilder();
        for (String path : args) {
            out.append("FILE ").append(path).append('\n');
            Properties p = new Properties();
            try (InputStreamReader r = new InputStreamReader(new FileInputStream(path), StandardCharsets.UTF_8)) {
                p.load(r);
            } catch (IllegalArgumentException e) {
                out.append("ERROR\n");
                continue;
            }
            TreeMap<String, String> sorted = new TreeMap<>();
            for (String k : p.stringPropertyNames()) sorted.put(k, p.getProperty(k));
            for (var e : sorted.entrySet()) out.append(hex(e.getKey())).append(' ').append(hex(e.getValue())).append('\n');
        }
        System.out.print(out);
    }
}
