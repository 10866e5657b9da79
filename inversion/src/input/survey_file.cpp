// The survey file: stations' readings, one a line, or a table of stations
// and their data files.  The station's own columns are taken here; the rest
// of each line goes to the data file's reader, so that a reading is read the
// same in a survey as in a data file.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "input/fields.h"
#include "vescurve/chargeability.h"
#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "vescurve/line.h"
#include "vescurve/profile.h"

namespace vescurve {

namespace {

// Reads a survey into stations with their readings, from text, from columns in memory, from a
// measured line or from a file on disk. stations_by_name gathers the readings under their stations
// for both parse_survey and survey_from_columns, and remembers where each came from so that
// failures can name the place. parse_survey keeps the station's columns and hands the rest to
// parse_data, one text per station. survey_from_line writes the line out as survey text and sends
// it through parse_survey, then turns line numbers back into those of the line's file. read_survey
// picks between these routes and, for a station table, loads each station's data file afterwards.
std::string lower(std::string_view s) {
  std::string out;
  for (const char c : s)
    if (c != ' ') out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // A unit in brackets is no part of the name: x (m), elevation [m].
  if (const auto b = out.find_first_of("(["); b != std::string::npos) out.erase(b);
  return out;
}

// The values index the has array in parse_survey, whose size of 6 must grow with any role added
// here.
enum role { data_column, station_column, x_column, y_column, elevation_column, file_column };

// A name not listed here counts as a data column, so a misspelt "statoin" goes to the data file's
// reader as data. Case, blanks and units do not matter: "Elevation [m]" is matched as elevation.
role role_of(std::string_view name) {
  const std::string n = lower(name);
  if (n == "station" || n == "name" || n == "sounding" || n == "ves") return station_column;
  if (n == "x" || n == "distance" || n == "easting" || n == "position") return x_column;
  if (n == "y" || n == "northing") return y_column;
  if (n == "elevation" || n == "z" || n == "elev" || n == "altitude") return elevation_column;
  if (n == "file" || n == "path") return file_column;
  return data_column;
}

// Infinity is refused for coordinates, though a data field may hold it for a remote electrode.
bool number(const std::string& f, double& v) { return field_number(f, v) && std::isfinite(v); }

// How a survey's lines split, as its header does: at semicolons (a comma is
// then a decimal comma), else at tabs and commas where the header has any,
// else at blanks by the data file's rules.  A station's name keeps its
// blanks but where blanks separate.
enum class split_at { semicolons, commas, blanks };

// Semicolons are looked for first, because a line split by them may have commas inside its
// numbers.
split_at separators_of(std::string_view header) {
  if (header.find(';') != std::string_view::npos) return split_at::semicolons;
  if (header.find_first_of("\t,") != std::string_view::npos) return split_at::commas;
  return split_at::blanks;
}

// The fields of a line, trimmed; trailing empty ones (a spreadsheet's last
// separators) dropped.
std::vector<std::string> split_line(std::string_view line, split_at how, std::string& problem) {
  if (how == split_at::blanks) return line_fields(line, problem);
  const std::string_view seps = how == split_at::semicolons ? ";" : "\t,";
  std::vector<std::string> out;
  std::string cur;
  // Trims blanks and the carriage return of a CRLF line end, but keeps blanks inside a field, so
  // "North 4" stays one name.
  const auto flush = [&] {
    const auto b = cur.find_first_not_of(" \r"), e = cur.find_last_not_of(" \r");
    out.push_back(b == std::string::npos ? std::string() : cur.substr(b, e - b + 1));
    cur.clear();
  };
  for (const char c : line) {
    if (seps.find(c) != std::string_view::npos) flush();
    else cur += c;
  }
  // The last field has no separator after it and must be flushed by hand. With semicolons,
  // "S1;0;10;;" gives S1, 0 and 10.
  flush();
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Stations by name as their readings come, a survey file's lines or a
// table's rows: a name's first reading places its station, every other must
// stand at the same place.  Each station's lines hold where its readings
// came from (from 1); a failure names the one at fault by its line, and
// says by unit ("line", "reading") where the station stood first.
struct stations_by_name {
  const char* unit;
  std::vector<station> stations;
  // Maps a name to its position in stations, which holds while stations grows at the end and no
  // longer once in_order has sorted it.
  std::map<std::string, std::size_t> index;

  // The station's place in stations; once: a name may stand but once (a
  // station table's).
  expected<std::size_t> add(const station& at, std::size_t origin, bool once = false) {
    const auto fail = [&](std::string what) { return fault(std::move(what), origin); };
    if (at.name.size() > 200) return fail("a station name of over 200 characters");
    // The name enters index before the limit on stations is checked, so after a failure the index
    // may hold a name without a station. Both callers stop at the first failure, and a new caller
    // must do so too.
    const auto [it, added] = index.try_emplace(at.name, stations.size());
    if (added) {
      if (stations.size() == max_stations) return fail("more than " + std::to_string(max_stations) + " stations");
      stations.push_back(at);
    } else if (once) {
      return fail("station " + quoted_field(at.name) + " is named twice in the table");
    }
    // A station just added is compared with itself here and passes because its coordinates are
    // finite. A NaN would differ from itself and reach lines.front() while lines is still empty,
    // so callers must refuse such values before calling add. The comparison is exact: 10 and
    // 10.001 are two places.
    station& s = stations[it->second];
    if (s.x != at.x || s.y != at.y || s.elevation != at.elevation)
      return fail("station " + quoted_field(at.name) + " stands at another place than on its " + unit + " " +
                  std::to_string(s.lines.front()));
    s.lines.push_back(origin);
    return it->second;
  }

  // The stations in order of x, as every survey gives them.
  std::vector<station> in_order() && {
    // The stable sort leaves stations at the same x in the order they first appeared.
    std::stable_sort(stations.begin(), stations.end(), [](const station& a, const station& b) { return a.x < b.x; });
    return std::move(stations);
  }
};

// A station's failure among its readings, named by where the reading came from.
error of_station(const station& s, error e) {
  e.line = e.line ? s.lines[e.line - 1] : 0;
  e.what = "station " + quoted_field(s.name) + ": " + e.what;
  return e;
}

}  // namespace

// Walks the text once, filling stations and, for a survey of readings, one text per station;
// parse_data runs after the whole text is read, as a station's lines may lie scattered among
// others. The first line that is neither blank nor a comment is the header.
expected<survey> parse_survey(std::string_view text, double fallback_error, array_kind array,
                              const chargeability_reading& ip) {
  const auto fail = [](std::size_t line, std::string what) { return fault(std::move(what), line); };
  // Drops a UTF-8 byte order mark, which would otherwise become part of the first column's name.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string> names;
  std::vector<role> roles;
  std::size_t station_at = 0, x_at = 0, y_at = 0, elevation_at = 0, file_at = 0;
  bool has[6] = {};
  stations_by_name stations{"line", {}, {}};
  std::vector<std::string> texts;  // each station's data lines, for the data file's reader
  std::size_t line_no = 0;
  split_at how = split_at::blanks;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    ++line_no;
    // The comment is cut before the test for control characters, so these are refused just in what
    // remains of the line.
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    for (const char c : line)
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r')
        return fail(line_no, "a control character; a survey file is text");
    std::string problem;
    // An empty names means that no header has been read yet. The header alone settles the
    // separators, so a comma in a later line cannot change them.
    if (names.empty()) how = separators_of(line);
    auto f = split_line(line, how, problem);
    if (!problem.empty()) return fail(line_no, problem);
    if (names.empty()) {
      // The header: every survey names its columns.
      names = f;
      for (const auto& n : names)
        if (n.empty()) return fail(line_no, "an empty column name");
      for (std::size_t k = 0; k < names.size(); ++k) {
        const role r = role_of(names[k]);
        // The test is on the role, not the spelling: "station" and "name" together are refused,
        // while several data columns are fine.
        if (r != data_column && has[r]) return fail(line_no, "the column " + quoted_field(names[k]) + " is named twice");
        has[r] = true;
        // The assignment below sends a data column to file_at and sets it to 0. That does no harm,
        // as a header with both file and data columns is refused before file_at is read.
        roles.push_back(r);
        (r == station_column ? station_at : r == x_column ? x_at : r == y_column ? y_at : r == elevation_column ? elevation_at : file_at) =
            r == data_column ? 0 : k;
      }
      if (!has[station_column] || !has[x_column])
        return fail(line_no, "the first line must name the columns, with station and x among them "
                             "(station,x,elevation,ab2,mn2,rhoa,err, say)");
      // As unknown names count as data, a station table with an extra column such as "remarks" is
      // refused here.
      if (has[file_column] && has[data_column])
        return fail(line_no, "a station table names a file for each station, and no readings");
      if (!has[file_column] && !has[data_column])
        return fail(line_no, "no data columns: name ab2 and rhoa (and mn2, err), or a file for each station");
      continue;
    }
    // Must come before the coordinates are read, so that "12,5" is taken as 12.5. The station's
    // name keeps its commas.
    if (how == split_at::semicolons)
      for (std::size_t k = 0; k < f.size(); ++k)
        if (k != station_at)
          for (char& c : f[k])
            if (c == ',') c = '.';
    // The positions found in the header index f from here on, which this equality keeps within
    // range.
    if (f.size() != names.size())
      return fail(line_no, "expected " + std::to_string(names.size()) + " fields as the header names them, found " +
                               std::to_string(f.size()));
    station at;
    at.name = f[station_at];
    at.has_y = has[y_column];
    if (!number(f[x_at], at.x)) return fail(line_no, "x " + quoted_field(f[x_at]) + " is not a finite number");
    if (has[y_column] && !number(f[y_at], at.y)) return fail(line_no, "y " + quoted_field(f[y_at]) + " is not a finite number");
    if (has[elevation_column] && !number(f[elevation_at], at.elevation))
      return fail(line_no, "elevation " + quoted_field(f[elevation_at]) + " is not a finite number");
    const auto k = stations.add(at, line_no, has[file_column]);
    if (!k) return k.failure();
    if (has[file_column]) {
      stations.stations[*k].file = f[file_at];
      continue;
    }
    // add may just have appended a station, so texts grows with it. Each call of add also records
    // one origin and the code below writes one line, so line i of texts[k] came from the survey
    // line in lines[i - 1].
    texts.resize(stations.stations.size());
    std::string& lines_of = texts[*k];
    // Fields go out in header order, the same order as out.columns. Under station,x,ab2,rhoa the
    // line S1,0,10,100 leaves 10 and 100 for S1, each followed by a tab.
    for (std::size_t c = 0; c < f.size(); ++c)
      if (roles[c] == data_column) {
        // An empty B or N is a remote electrode.
        lines_of += f[c].empty() && remote_column(names[c]) ? std::string("inf") : f[c];
        lines_of += '\t';
      }
    lines_of += '\n';
  }
  if (names.empty()) return fail(0, "no header and no stations: an empty survey");
  if (stations.stations.empty()) return fail(0, "no stations: the survey has a header alone");
  survey out;
  out.table = has[file_column];
  for (std::size_t k = 0; k < names.size(); ++k)
    if (roles[k] == data_column) out.columns.push_back(names[k]);
  if (!out.table)
    for (std::size_t k = 0; k < stations.stations.size(); ++k) {
      station& s = stations.stations[k];
      auto d = parse_data(texts[k], fallback_error, out.columns, array, ip);
      // of_station needs the survey lines gathered by add, so a failure is turned round before
      // lines is replaced below.
      if (!d) return of_station(s, d.failure());
      s.readings = std::move(d->readings);
      std::vector<std::size_t> lines;
      // Turns the line numbers within the station's text into survey lines, as of_station does for
      // errors.
      for (const std::size_t l : d->lines) lines.push_back(s.lines[l - 1]);
      s.lines = std::move(lines);
    }
  // Sorting comes last because texts is matched to the stations by position.
  out.stations = std::move(stations).in_order();
  return out;
}

expected<survey> survey_from_columns(const survey_columns& c, double fallback_error, array_kind array) {
  // The station column sets the number of readings, and the columns are indexed without further
  // checks once the loop below has compared their lengths. An optional column that is absent is a
  // null pointer there and is passed over.
  const std::size_t n = c.station.size();
  using column = std::pair<const char*, const std::vector<double>*>;
  for (const auto& [name, v] : {column{"x", &c.x}, {"ab2", &c.ab2}, {"rhoa", &c.rhoa}, {"err", c.err ? &*c.err : nullptr},
                                {"mn2", c.mn2 ? &*c.mn2 : nullptr}, {"y", c.y ? &*c.y : nullptr},
                                {"elevation", c.elevation ? &*c.elevation : nullptr}, {"ma", c.ma ? &*c.ma : nullptr},
                                {"ma_err", c.ma_err ? &*c.ma_err : nullptr}})
    if (v && v->size() != n) return fault(std::string("column ") + name + " must hold one number a reading, as station does");
  if (c.ma_err && !c.ma) return fault("column ma_err needs a column ma, the apparent chargeability");
  const auto value = [](const std::optional<std::vector<double>>& v, std::size_t i, double fallback) {
    return v ? (*v)[i] : fallback;
  };
  stations_by_name stations{"reading", {}, {}};
  for (std::size_t i = 0; i < n; ++i) {
    station at;
    at.name = c.station[i];
    at.x = c.x[i];
    at.y = value(c.y, i, 0);
    at.has_y = c.y.has_value();
    at.elevation = value(c.elevation, i, 0);
    // Has to run before add, which relies on finite coordinates.
    for (const auto& [name, v] : {std::pair{"x", at.x}, {"y", at.y}, {"elevation", at.elevation}})
      if (!std::isfinite(v)) return fault(fault_kind::reading, std::string(name) + " " + shortest(v) + " is not a finite number", i + 1);
    const auto k = stations.add(at, i + 1);
    // Rebuilt with the reading kind, as add makes a plain fault.
    if (!k) return fault(fault_kind::reading, k.failure().what, i + 1);
    reading r{c.ab2[i], c.rhoa[i], value(c.err, i, fallback_error), value(c.mn2, i, 0)};
    if (c.ma) {
      // Chargeability arrives in mV/V and is stored as a fraction, so 20 mV/V becomes 0.02. The
      // default error is a fraction, so it is scaled up here to share the check and the division
      // below.
      const double m = (*c.ma)[i], e = value(c.ma_err, i, millivolts_per_volt * default_ip_error);
      // Written as a negated comparison so that NaN is refused as well.
      if (!(std::fabs(m) < millivolts_per_volt))
        return fault(fault_kind::reading, "ma " + shortest(m) + " must lie above -1000 and below 1000 mV/V", i + 1);
      if (!(e > 0) || !std::isfinite(e))
        return fault(fault_kind::reading, "ma_err " + shortest(e) + " must be a positive number of mV/V", i + 1);
      r.ma = m / millivolts_per_volt, r.ma_error = e / millivolts_per_volt;
    }
    stations.stations[*k].readings.push_back(r);
  }
  if (stations.stations.empty()) return fault("no stations: the columns hold no readings");
  // Each station's readings are checked together, once the loop above has gathered them all;
  // validate's failure counts them from 1, which of_station turns into the place in the columns.
  for (const station& s : stations.stations)
    if (auto v = validate(array, s.readings); !v) {
      error e = of_station(s, v.failure());
      e.kind = fault_kind::reading;
      return e;
    }
  survey out;
  out.stations = std::move(stations).in_order();
  return out;
}

expected<survey> survey_from_line(std::string_view bytes, double fallback_error, std::string_view format,
                                  std::size_t min_readings) {
  const auto d = read_line(bytes, format);
  if (!d) return d.failure();
  return survey_from_line(*d, fallback_error, min_readings);
}

expected<survey> survey_from_line(const line_data& line, double fallback_error, std::size_t min_readings) {
  // Works on a copy, as faulty readings are dropped from it below while the caller's line stays as
  // it was.
  line_data d = line;
  line_origin origin;
  origin.format = d.meta.format;
  origin.readings = d.readings.size();
  // The counts must be taken before drop_readings removes the readings they describe.
  const line_quality q = quality(d);
  origin.void_readings = q.faults[0];
  origin.negative = q.faults[1];
  origin.zero = q.faults[2];
  if (!drop_readings(d, "all")) return fault("the line's faulty readings could not be set aside");
  if (d.readings.empty()) return fault("no reading of the line has an apparent resistivity above 0");
  const auto text = write_survey(d, min_readings);
  if (!text) return text.failure();
  if (text->stations == 0) {
    // The largest count of readings at any station goes into the message, so the user sees how far
    // the line falls short.
    std::size_t most = 0;
    for (const auto& st : line_stations(d)) most = std::max(most, st.readings.size());
    return fault("no station of the line has the " + std::to_string(min_readings) +
                 " readings the inversion needs of each (the most is " + std::to_string(most) + ")");
  }
  // A line of mixed arrays names none: its readings carry their electrodes.
  const auto array = text->general ? std::optional<array_kind>(array_kind::schlumberger) : array_named(text->array);
  if (!array) return fault("the line's readings are of no array a survey takes");
  // The survey text's lines, after its comment and header, are the kept
  // stations' readings in order: each maps back to its line in the file.
  std::vector<std::size_t> file_line{0, 0, 0};
  // The threshold here must match the one given to write_survey above, or the lines would shift
  // against each other. The first kept reading lands at index 3, which is its line in the survey
  // text.
  for (const auto& st : line_stations(d))
    if (st.readings.size() >= min_readings)
      for (const std::size_t k : st.readings) file_line.push_back(d.readings[k].line);
  auto sv = parse_survey(text->text, fallback_error, *array);
  // A line beyond the map becomes 0, which means no line, as do the comment and the header.
  const auto back = [&](std::size_t l) { return l < file_line.size() ? file_line[l] : 0; };
  if (!sv) {
    error e = sv.failure();
    e.line = back(e.line);
    return e;
  }
  // Each reading carries its own survey line, so the mapping holds even though parse_survey has
  // sorted the stations by x.
  for (auto& st : sv->stations)
    for (auto& l : st.lines) l = back(l);
  origin.stations_left_out = text->left_out;
  if (!text->general) sv->array = *array;
  sv->line = std::move(origin);
  return sv;
}

expected<survey> read_survey(const std::string& path, double fallback_error, array_kind array,
                             std::size_t min_readings, const chargeability_reading& ip, std::string_view format) {
  // Puts the file's name, and the line if there is one, in front of the message, as in "name:12:
  // reason".
  const auto at = [](const std::string& file, const error& e) {
    error out = e;
    out.what = shown(file);
    if (e.line) {
      out.what += ':';
      out.what += std::to_string(e.line);
    }
    out.what += ": ";
    out.what += e.what;
    return out;
  };
  const auto file = read_file(path, max_data_bytes);
  if (!file) return at(path, file.failure());
  // A format named by the caller is tried without asking whether the file looks like it; otherwise
  // just a recognised line file goes this way and the rest is read as survey text.
  if (!format.empty() || recognise_line_format(*file)) {
    auto sv = survey_from_line(*file, fallback_error, format, min_readings);
    if (!sv) return at(path, sv.failure());
    return sv;
  }
  auto sv = parse_survey(*file, fallback_error, array, ip);
  if (!sv) return at(path, sv.failure());
  if (!sv->table) return sv;
  // Relative names in a station table are taken from the table's own folder, not the working
  // directory: for "a/b/table.txt" the folder is "a/b/", and a path without a slash leaves the
  // name as it is.
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  for (auto& st : sv->stations) {
    const std::string own = !st.file.empty() && st.file[0] == '/' ? st.file : folder + st.file;
    const auto text = read_file(own, max_data_bytes);
    if (!text) {
      error e = text.failure();
      // A file that cannot be read is reported at the table's line naming it. There is just one
      // such line, as a table names each station once.
      e.line = st.lines.front();
      e.what = shown(own) + ": " + e.what;
      return at(path, e);
    }
    const auto d = parse_data(*text, fallback_error, {}, array, ip);
    // A mistake inside the data file is reported with that file's own name and line instead of the
    // table's.
    if (!d) return at(own, d.failure());
    st.readings = d->readings;
    // From here on lines counts within the station's data file, so file is set to the resolved
    // path to go with it.
    st.lines = d->lines;
    st.file = own;
  }
  // With the readings loaded, the survey no longer counts as a table whose files are still to be
  // read.
  sv->table = false;
  return sv;
}

}  // namespace vescurve
