/*
 * Turns a metrics page into maps that tests look values up in, checking the format on the way.
 * parse() runs read(), which walks the page once, line by line: TYPE lines fill `types`, and each
 * sample is split into name, labels and value, checked by the small helpers and filed under its
 * family. The first broken rule is stored in `error` and ends the walk, so `samples` then holds
 * just what came before it. Callers therefore check ok() before they rely on a value.
 */
#pragma once
// Test support: a strict reader of the Prometheus text exposition format, for the server's
// /metrics page. Every line must be a "# HELP", a "# TYPE" or a sample; names and labels must
// be well formed and values numbers; a family's TYPE comes once, before its samples, which
// come together; a histogram's buckets grow with `le`, end with +Inf, and +Inf equals _count.
// parse() gives every sample by "name{labels}" as written, or the first fault in `error`.

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

struct PrometheusText {
    // Labels stay in the order the page wrote them, so a lookup has to spell the key the same way:
    // x{a="1",b="2"} and x{b="2",a="1"} are different keys.
    std::map<std::string, double> samples;  // "name" or "name{a=\"b\",...}"
    std::map<std::string, std::string> types;
    std::string error;

    bool ok() const { return error.empty(); }

    // The sum of every sample of `name`, whatever its labels.
    double total(std::string_view name) const {
        double sum = 0;
        for (const auto& [key, value] : samples) {
            // The brace test keeps longer names out: for "vantu_rooms", a key "vantu_rooms_total"
            // has '_' where '{' is needed. A name with no samples sums to 0.
            if (key == name || (key.starts_with(name) && key.size() > name.size() && key[name.size()] == '{')) {
                sum += value;
            }
        }
        return sum;
    }
    // A missing sample gives NAN, which equals nothing, so an EXPECT_EQ on it fails even when the
    // expected value is 0.
    double value(const std::string& key) const {
        const auto it = samples.find(key);
        return it == samples.end() ? NAN : it->second;
    }

    static PrometheusText parse(std::string_view text) {
        PrometheusText out;
        out.read(text);
        return out;
    }

private:
    // A digit may stand anywhere but first: "a1" passes, "1a" does not.
    static bool name_ok(std::string_view name) {
        if (name.empty()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            const char ch = name[i];
            const bool alpha = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch == ':';
            if (!alpha && !(i > 0 && ch >= '0' && ch <= '9')) return false;
        }
        return true;
    }

    static bool number_ok(std::string_view text, double& value) {
        if (text == "+Inf") return value = INFINITY, true;
        if (text == "-Inf") return value = -INFINITY, true;
        if (text == "NaN") return value = NAN, true;
        if (text.empty()) return false;
        // strtod needs a terminated string, which a string_view does not promise. The end pointer
        // must reach the last character, so "12x" is refused although strtod reads 12 from it.
        const std::string copy(text);
        char* end = nullptr;
        value = std::strtod(copy.c_str(), &end);
        return end == copy.c_str() + copy.size();
    }

    // `labels` is what stands between the braces; the value of `le` when there is one.
    bool labels_ok(std::string_view labels, std::string& le) {
        // Each pass takes one name="value" pair and the comma after it. From a="1",le="5" the
        // first pass leaves le="5". A comma after the last pair is accepted, since the loop ends
        // on empty text, and `le` stays untouched if no such label comes.
        while (!labels.empty()) {
            const size_t eq = labels.find('=');
            if (eq == std::string_view::npos || !name_ok(labels.substr(0, eq))) return false;
            const std::string_view label = labels.substr(0, eq);
            if (eq + 1 >= labels.size() || labels[eq + 1] != '"') return false;
            size_t at = eq + 2;
            std::string value;
            for (; at < labels.size() && labels[at] != '"'; ++at) {
                // Steps over the escaped character, so that \" does not end the value; a backslash
                // before anything but \, " or n is a fault.
                if (labels[at] == '\\') {
                    if (++at >= labels.size() || std::string_view("\\\"n").find(labels[at]) == std::string_view::npos) {
                        return false;
                    }
                }
                value += labels[at];
            }
            if (at >= labels.size()) return false;
            if (label == "le") le = value;
            labels = labels.substr(at + 1);
            if (!labels.empty()) {
                if (labels.front() != ',') return false;
                labels.remove_prefix(1);
            }
        }
        return true;
    }

    // x_bucket, x_sum and x_count belong to family x only if x was declared a histogram. A counter
    // whose own name ends in _count stays its own family.
    std::string family_of(const std::string& name) const {
        for (const char* suffix : {"_bucket", "_sum", "_count"}) {
            const std::string_view s(suffix);
            if (name.size() > s.size() && name.ends_with(s)) {
                const std::string base = name.substr(0, name.size() - s.size());
                const auto it = types.find(base);
                if (it != types.end() && it->second == "histogram") return base;
            }
        }
        return name;
    }

    void read(std::string_view text) {
        // Also refuses an empty page. Since the text ends with a newline, every find below
        // succeeds and `nl` is never npos.
        if (!text.ends_with('\n')) return fail("the page does not end with a newline");
        std::string current;  // the family whose samples are coming
        std::set<std::string> finished;
        double last_le = -INFINITY;
        double last_bucket = 0;
        bool saw_inf = false;
        while (!text.empty()) {
            const size_t nl = text.find('\n');
            const std::string_view line = text.substr(0, nl);
            text = text.substr(nl + 1);
            if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
                const std::string_view rest = line.substr(7);
                const size_t space = rest.find(' ');
                if (space == std::string_view::npos || !name_ok(rest.substr(0, space))) return fail(line);
                const std::string name(rest.substr(0, space));
                if (line.starts_with("# TYPE ")) {
                    const std::string_view type = rest.substr(space + 1);
                    if (type != "counter" && type != "gauge" && type != "histogram" && type != "summary" &&
                        type != "untyped") {
                        return fail(line);
                    }
                    if (types.contains(name)) return fail("a second TYPE for " + name);
                    types[name] = type;
                }
                continue;
            }
            if (line.starts_with('#')) continue;
            const size_t brace = line.find('{');
            // With labels the name ends at "} " and not at the first space, because a label value
            // may hold spaces, as in x{a="b c"} 1.
            const size_t space = brace == std::string_view::npos ? line.find(' ') : line.find("} ");
            if (space == std::string_view::npos) return fail(line);
            // npos is the largest size_t, so min() picks the space when there is no brace:
            // "vantu_threads 4" gives the first 13 characters.
            const std::string name(line.substr(0, std::min(brace, space)));
            if (!name_ok(name)) return fail(line);
            std::string le;
            if (brace != std::string_view::npos && !labels_ok(line.substr(brace + 1, space - brace - 1), le)) {
                return fail(line);
            }
            std::string_view value_text = line.substr(space + (brace == std::string_view::npos ? 1 : 2));
            if (const size_t stamp = value_text.find(' '); stamp != std::string_view::npos) {
                value_text = value_text.substr(0, stamp);  // a timestamp may follow
            }
            double value = 0;
            if (!number_ok(value_text, value)) return fail(line);
            const std::string family = family_of(name);
            if (!types.contains(family)) return fail("no TYPE before " + std::string(line));
            // A change of family closes the one before it. In the order A, B, A the second A is
            // found in `finished` and refused.
            if (family != current) {
                if (finished.contains(family)) return fail("the samples of " + family + " are not together");
                if (!current.empty()) finished.insert(current);
                current = family;
                last_le = -INFINITY;
                last_bucket = 0;
                saw_inf = false;
            }
            const std::string key = brace == std::string_view::npos ? name : std::string(line.substr(0, space + 1));
            if (samples.contains(key)) return fail("a second sample " + key);
            samples[key] = value;
            if (types[family] == "histogram" && name.ends_with("_bucket")) {
                double bound = 0;
                // A bucket without `le` fails here too, as empty text is no number. Bounds must
                // rise strictly while counts may stay level: 3, 5, 5 for 0.1, 0.5, +Inf is fine.
                if (!number_ok(le, bound) || bound <= last_le || value < last_bucket) return fail(line);
                last_le = bound;
                last_bucket = value;
                // Only +Inf gets here as an infinity: -Inf is never above last_le, so the check
                // before refuses it.
                saw_inf = std::isinf(bound);
            }
            // The count has to follow the buckets, because last_bucket is compared as the +Inf
            // one.
            if (types[family] == "histogram" && name.ends_with("_count") && (!saw_inf || value != last_bucket)) {
                return fail("the +Inf bucket of " + family + " is not its count");
            }
        }
    }

    void fail(std::string_view why) {
        if (error.empty()) error = std::string(why);
    }
};
