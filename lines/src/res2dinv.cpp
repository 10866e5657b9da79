// Res2DInv's .dat: the index-based arrays (Wenner, pole-pole,
// dipole-dipole, pole-dipole, Wenner-Schlumberger) and the general array,
// with IP, remote electrodes and the topography block; and the general
// array written back.
#include <algorithm>
#include <array>
#include <cmath>

#include "parts.h"
#include "vescurve/formats.h"

namespace vescurve::lines {

namespace {

// The lines of the header and the data, blank lines passed over.
struct cursor {
  // A reference, so the caller's vector must outlive the cursor and must not change; the pointers
  // handed out below point into it.
  const std::vector<text_line>& lines;
  std::size_t at = 0;

  // Moves the cursor past blank lines but not past the line returned, so a second call gives the
  // same line; null once only blank lines are left.
  const text_line* peek() {
    while (at < lines.size() && blank(lines[at].text)) ++at;
    return at < lines.size() ? &lines[at] : nullptr;
  }
  // After a line is returned, its index is at - 1, which read_res2dinv uses to name the spacing's
  // line in a refusal.
  const text_line* next() {
    const text_line* l = peek();
    if (l) ++at;
    return l;
  }
  // Where a refusal points when the file ends too soon.
  std::size_t last_line() const { return lines.empty() ? 0 : lines.back().number; }
};

// What Res2DInv's array codes name, and the numbers of their data lines
// before the value (x a, or x a n).
struct array_code {
  int code;
  const char* name;
  int numbers;
};
constexpr array_code index_arrays[] = {
    {1, "wenner", 2}, {2, "pole-pole", 2}, {3, "dipole-dipole", 3}, {6, "pole-dipole", 3}, {7, "wenner-schlumberger", 3}};
constexpr int general_code = 11;

// The name is a label for meta.array only: the electrodes' places come from the data lines, so an
// unlisted code is taken as "general" and not refused.
const char* sub_array_name(long code) {
  switch (code) {
    case 1: return "wenner";
    case 2: return "pole-pole";
    case 3: return "dipole-dipole";
    case 6: return "pole-dipole";
    case 7: return "wenner-schlumberger";
    case 15: return "multiple-gradient";
    default: return "general";
  }
}

expected<const text_line*> item(cursor& c, const char* what) {
  const text_line* l = c.next();
  if (!l) return at_line(c.last_line(), std::string("the file ends before the ") + what);
  return l;
}

// The number must stand alone on its line. Since fields also splits at commas, "0,5" is two fields
// and is refused.
expected<double> number_item(cursor& c, const char* what) {
  auto l = item(c, what);
  if (!l) return l.failure();
  const auto f = fields((*l)->text);
  double v = 0;
  if (f.size() != 1 || !number(f[0], v))
    return at_line((*l)->number, std::string("the ") + what + " " + quoted(trim((*l)->text)) + " is not a number");
  return v;
}

expected<std::size_t> count_item(cursor& c, const char* what, std::size_t max) {
  auto l = item(c, what);
  if (!l) return l.failure();
  const auto f = fields((*l)->text);
  std::size_t v = 0;
  if (f.size() != 1 || !count(f[0], v, max))
    return at_line((*l)->number, std::string("the ") + what + " " + quoted(trim((*l)->text)) +
                                     " is not a whole number from 0 to " + std::to_string(max));
  return v;
}

// The three IP lines: the quantity, its unit, and the window.
expected<ip_unit> ip_block(cursor& c) {
  // The quantity line must be there, but its text is not kept.
  if (auto q = item(c, "IP quantity (Chargeability, say)"); !q) return q.failure();
  auto u = item(c, "IP unit (mV/V, msec or mrad)");
  if (!u) return u.failure();
  const std::string unit = lower(trim((*u)->text));
  ip_unit got = ip_unit::none;
  if (unit == "mv/v") got = ip_unit::mv_per_v;
  else if (unit == "msec" || unit == "ms") got = ip_unit::ms;
  else if (unit == "mrad") got = ip_unit::mrad;
  else return at_line((*u)->number, "the IP unit " + quoted(trim((*u)->text)) + " is none of mV/V, msec and mrad");
  auto w = item(c, "IP window (two numbers)");
  if (!w) return w.failure();
  // The window is checked and then dropped, so both numbers go into the same v. "0,1" passes,
  // being split at its comma.
  const auto f = fields((*w)->text);
  double v = 0;
  if (f.size() != 2 || !number(f[0], v) || !number(f[1], v))
    return at_line((*w)->number, "the IP window " + quoted(trim((*w)->text)) + " is not two numbers");
  return got;
}

// The lines before the data: their number, the x-location flag (at most
// max_flag) and the IP flag with its three lines, whose unit goes to meta.
struct data_counts {
  std::size_t count = 0, flag = 0;
};

// The order of the calls is the order of the lines in the file. Without IP, meta.ip is left as it
// was, and the callers tell whether the rows carry an IP column by comparing it with
// ip_unit::none.
expected<data_counts> data_header(cursor& c, line_metadata& meta, const char* flag_name, std::size_t max_flag) {
  auto n = count_item(c, "number of data", 100000000);
  if (!n) return n.failure();
  auto flag = count_item(c, flag_name, max_flag);
  if (!flag) return flag.failure();
  auto ip = count_item(c, "IP flag (0 none, 1 present)", 1);
  if (!ip) return ip.failure();
  if (*ip) {
    auto u = ip_block(c);
    if (!u) return u.failure();
    meta.ip = *u;
  }
  return data_counts{*n, *flag};
}

// A data line's numbers from its fields f: exactly want of them (at most
// max_numbers).
constexpr std::size_t max_numbers = 11;  // a general array's 4 electrodes, the value and IP
struct numbers {
  std::array<double, max_numbers> v{};
  double operator[](std::size_t k) const { return v[k]; }
};

// The field count is checked before any number is read, so a row with a missing or an extra column
// is refused and never read shifted. want must not exceed max_numbers.
expected<numbers> data_numbers(const text_line& l, const std::vector<std::string_view>& f, std::size_t want,
                               std::string_view names) {
  if (f.size() != want)
    return at_line(l.number, "expected " + std::to_string(want) + " numbers (" + std::string(names) + "), found " +
                                 std::to_string(f.size()));
  numbers v;
  for (std::size_t k = 0; k < want; ++k)
    if (!number(f[k], v.v[k])) return at_line(l.number, quoted(f[k]) + " is not a number");
  return v;
}

expected<numbers> data_numbers(const text_line& l, std::size_t want, std::string_view names) {
  return data_numbers(l, fields(l.text), want, names);
}

// The places of an index-based reading: C1, C2, P1, P2 along the line
// (NaN for a remote one), x the leftmost electrode (flag 0) or the middle
// of the electrodes that stand on the line (flag 1).
struct places {
  double c1, c2, p1, p2;
};

// Each case first finds x0, the leftmost electrode: x itself, or with mid x less half the span of
// the electrodes on the line. The other places are then counted from x0 in units of a.
expected<places> index_places(int code, double x, double a, double n, bool mid, std::size_t line) {
  if (!(a > 0)) return at_line(line, "the spacing a " + shortest(a) + " is not positive");
  if ((code == 3 || code == 7) && !(n > 0)) return at_line(line, "n " + shortest(n) + " is not positive");
  if (code == 6 && n == 0) return at_line(line, "n is 0: the pole-dipole's dipole stands on its pole");
  // NaN marks a remote electrode, and the caller leaves it out of the table. k is n without its
  // sign, for the pole-dipole, whose n may be negative.
  const double none = NAN, k = std::fabs(n);
  switch (code) {
    case 1: {
      // The span is 3a: a mid-point of 4.5 with a = 1 gives x0 = 3, so C1 3, P1 4, P2 5 and C2 6.
      const double x0 = mid ? x - 1.5 * a : x;
      return places{x0, x0 + 3 * a, x0 + a, x0 + 2 * a};
    }
    case 2: {
      const double x0 = mid ? x - a / 2 : x;
      return places{x0, none, x0 + a, none};
    }
    case 3: {
      // The span is (n + 2) a, with C2 leftmost: x0 = 0, a = 1 and n = 2 give C2 0, C1 1, P1 3 and
      // P2 4.
      const double x0 = mid ? x - (n + 2) * a / 2 : x;
      return places{x0 + a, x0, x0 + a + n * a, x0 + 2 * a + n * a};
    }
    case 6: {
      // The sign of n says on which side of the pole the dipole stands. With x0 = 0 and a = 1, n =
      // 2 gives C1 0, P1 2, P2 3; n = -2 gives the mirror image, P2 0, P1 1, C1 3.
      const double x0 = mid ? x - (k + 1) * a / 2 : x;
      if (n > 0) return places{x0, none, x0 + n * a, x0 + (n + 1) * a};
      return places{x0 + a + k * a, none, x0 + a, x0};
    }
    default: {  // 7, Wenner-Schlumberger
      // The span is (2n + 1) a, the potential pair in the middle: x0 = 0, a = 1 and n = 2 give C1
      // 0, P1 2, P2 3 and C2 5.
      const double x0 = mid ? x - (2 * n + 1) * a / 2 : x;
      return places{x0, x0 + (2 * n + 1) * a, x0 + n * a, x0 + (n + 1) * a};
    }
  }
}

// The optional remote block of pole-pole and pole-dipole files.
status remote_block(cursor& c, line_metadata& meta) {
  // Lines are only peeked at until they are known to belong to the block, so that the first
  // foreign line, the number of data, is still there for data_header.
  const text_line* l = c.peek();
  if (!l || !starts_with_word(l->text, "remote")) return success();
  c.next();
  for (;;) {
    l = c.peek();
    if (!l) return success();
    // A line starting with c2 or p2 announces a remote electrode, whose x, y and z stand on the
    // line after it; the two may come in either order. A line starting with "exact" closes the
    // block.
    const bool b = starts_with_word(l->text, "c2"), n = starts_with_word(l->text, "p2");
    if (starts_with_word(l->text, "exact")) {
      c.next();
      return success();
    }
    if (!b && !n) return success();
    c.next();
    auto p = item(c, "remote electrode's x, y and z");
    if (!p) return p.failure();
    auto v = data_numbers(**p, 3, "x, y and z");
    if (!v) return v.failure();
    (b ? meta.remote_b : meta.remote_n) = point{(*v)[0], (*v)[1], (*v)[2]};
  }
}

// The topography after the data: 0, or a flag, a count, x z lines and the
// first electrode's point.  Index-based arrays take their elevations from it
// (linear between the points, the end point's beyond them).
status topography(cursor& c, line_data& d, bool apply) {
  // A file that ends after its data has no topography, which is no fault.
  const text_line* l = c.peek();
  if (!l) return success();
  c.next();
  const auto f = fields(l->text);
  std::size_t flag = 0;
  if (f.empty() || !count(f[0], flag, 2))
    return at_line(l->number, "the topography flag " + quoted(trim(l->text)) + " is none of 0, 1 and 2");
  if (flag == 0) return success();
  // Flag 1 is refused only where the elevations would be used; the general array has its z in the
  // data lines and merely reads past the block.
  if (flag == 1 && apply)
    return at_line(l->number, "topography flag 1 (distances along the ground) is not read; flag 2 (horizontal x) is");
  auto points = count_item(c, "number of topography points", 1000000);
  if (!points) return points.failure();
  std::vector<std::pair<double, double>> xz;
  for (std::size_t k = 0; k < *points; ++k) {
    auto p = item(c, "topography's points");
    if (!p) return p.failure();
    auto v = data_numbers(**p, 2, "x and z");
    if (!v) return v.failure();
    xz.emplace_back((*v)[0], (*v)[1]);
  }
  // Without apply the points have still been read, so a malformed block is refused for either kind
  // of array.
  if (!apply || xz.empty()) return success();
  // The search below needs the points in order of x. Being stable, the sort keeps points of equal
  // x in file order, and lower_bound then finds the first of them.
  std::stable_sort(xz.begin(), xz.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
  for (point& e : d.electrodes) {
    // hi is the first point at or beyond the electrode. At the first point or before it the first
    // elevation holds, beyond the last point the last one.
    const auto hi = std::lower_bound(xz.begin(), xz.end(), e.x, [](const auto& p, double x) { return p.first < x; });
    if (hi == xz.begin()) e.z = xz.front().second;
    else if (hi == xz.end()) e.z = xz.back().second;
    else {
      // Here lo->first < e.x <= hi->first, so the divisor is positive. Between (0, 10) and (10,
      // 20) an electrode at x = 4 has t = 0.4 and z = 14; one exactly at a point takes that
      // point's z unrounded.
      const auto lo = hi - 1;
      const double t = (e.x - lo->first) / (hi->first - lo->first);
      e.z = hi->first == e.x ? hi->second : lo->second + t * (hi->second - lo->second);
    }
  }
  return success();
}

}  // namespace

// Looks at the second and third lines as they stand, blank ones not passed over as the cursor
// does. The code may go to 15, beyond the codes read here, so that a file with an unread array is
// still recognised and read_res2dinv can name its code.
bool looks_res2dinv(const std::vector<text_line>& lines) {
  if (lines.size() < 4) return false;
  double v = 0;
  std::size_t code = 0;
  const auto f2 = fields(lines[1].text), f3 = fields(lines[2].text);
  return f2.size() == 1 && number(f2[0], v) && f3.size() == 1 && count(f3[0], code, 15);
}

// The title, the spacing and the array code are common to all files; then index-based arrays
// compute their electrodes' places from x, a and n, while the general array reads them from each
// row. Both collect electrodes in the table and number them finally in put_in_order.
expected<line_data> read_res2dinv(const std::vector<text_line>& lines) {
  line_data d;
  d.meta.format = "res2dinv";
  if (lines.empty()) return at_line(0, "an empty file");
  d.meta.title = utf8_text(trim(lines[0].text));
  // The title is the first line even when it is blank, so the cursor starts at the second.
  cursor c{lines, 1};
  auto spacing = number_item(c, "unit electrode spacing");
  if (!spacing) return spacing.failure();
  if (!(*spacing >= 0)) return at_line(lines[c.at - 1].number, "the electrode spacing is negative");
  d.meta.spacing = *spacing;
  auto code_line = item(c, "array code");
  if (!code_line) return code_line.failure();
  const std::size_t code_at = (*code_line)->number;
  std::size_t code = 0;
  const auto cf = fields((*code_line)->text);
  if (cf.size() != 1 || !count(cf[0], code, 1000))
    return at_line(code_at, "the array code " + quoted(trim((*code_line)->text)) + " is not a whole number");
  // Stays null for the general array, which is what chooses the branch below.
  const array_code* index = nullptr;
  for (const auto& a : index_arrays)
    if (static_cast<std::size_t>(a.code) == code) index = &a;
  if (!index && code != general_code)
    return at_line(code_at, "array code " + std::to_string(code) +
                                " is not read (1 Wenner, 2 pole-pole, 3 dipole-dipole, 6 pole-dipole, "
                                "7 Wenner-Schlumberger, 11 general array)");
  electrode_table table;
  std::vector<bool> derived;
  bool has_ip = false;
  if (index) {
    d.meta.array = index->name;
    // Only these two arrays have electrodes at infinity, so only their files are searched for the
    // remote block.
    if (code == 2 || code == 6)
      if (auto s = remote_block(c, d.meta); !s) return s.failure();
    auto h = data_header(c, d.meta, "x-location flag (0 first electrode, 1 mid-point)", 1);
    if (!h) return h.failure();
    const std::size_t n = h->count;
    const std::size_t flag = h->flag;
    has_ip = d.meta.ip != ip_unit::none;
    // With IP a Wenner-Schlumberger row has 3 + 1 + 1 = 5 fields, x a n rhoa ip; a Wenner row
    // without IP has 3.
    const std::size_t numbers = static_cast<std::size_t>(index->numbers) + 1 + (has_ip ? 1 : 0);
    const std::string names = std::string(index->numbers == 2 ? "x a rhoa" : "x a n rhoa") + (has_ip ? " ip" : "");
    d.readings.reserve(std::min(n, lines.size()));  // a count is only a claim
    std::vector<std::string_view> f;
    for (std::size_t k = 0; k < n; ++k) {
      const text_line* l = c.next();
      if (!l)
        return at_line(c.last_line(), "the file ends before reading " + std::to_string(k + 1) + " of " + std::to_string(n));
      fields(l->text, f);
      auto v = data_numbers(*l, f, numbers, names);
      if (!v) return v.failure();
      // The arrays of two numbers have no n; index_places does not use it for their codes.
      const double nn = index->numbers == 3 ? (*v)[2] : 0;
      auto p = index_places(index->code, (*v)[0], (*v)[1], nn, flag == 1, l->number);
      if (!p) return p.failure();
      // Finite x, a and n can still overflow when combined. NaN passes, since it stands for a
      // remote electrode.
      for (const double x : {p->c1, p->c2, p->p1, p->p2})
        if (std::isinf(x)) return at_line(l->number, "an electrode's place is past the range of numbers");
      line_reading r;
      // The elevation is 0 until the topography is read; a remote electrode gets no entry and its
      // optional stays empty.
      r.a = table.at({p->c1, 0, 0});
      r.m = table.at({p->p1, 0, 0});
      if (!std::isnan(p->c2)) r.b = table.at({p->c2, 0, 0});
      if (!std::isnan(p->p2)) r.n = table.at({p->p2, 0, 0});
      // Counted from the end of the row: of 5 fields with IP, rhoa is number 3 from zero and ip
      // number 4.
      r.rhoa = (*v)[numbers - 1 - (has_ip ? 1 : 0)];
      if (has_ip) r.ip = (*v)[numbers - 1];
      r.line = l->number;
      d.readings.push_back(r);
    }
    // topography sets the elevations in d.electrodes, so the points are lent to d and taken back
    // before they are put in order. The table's index still holds the places with z = 0, so no
    // electrode may be looked up after this.
    d.electrodes = table.points;
    if (auto s = topography(c, d, true); !s) return s.failure();
    table.points = d.electrodes;
    table.put_in_order(d);
    return d;
  }
  // The general array.
  auto sub = count_item(c, "sub-array code", 1000);
  if (!sub) return sub.failure();
  d.meta.array = sub_array_name(static_cast<long>(*sub));
  // The descriptive line is optional: if the next line is a lone number it is already the type and
  // is left for count_item.
  if (const text_line* t = c.peek(); t) {
    double v = 0;
    const auto f = fields(t->text);
    if (!(f.size() == 1 && number(f[0], v))) c.next();  // "Type of measurement (0=app. resistivity,1=resistance)"
  }
  auto type = count_item(c, "type of measurement (0 apparent resistivity, 1 resistance)", 1);
  if (!type) return type.failure();
  // The flag is checked but moves nothing here, as each row gives its electrodes' own x.
  auto h = data_header(c, d.meta, "x-location flag", 2);
  if (!h) return h.failure();
  const std::size_t n = h->count;
  has_ip = d.meta.ip != ip_unit::none;
  d.readings.reserve(std::min(n, lines.size()));
  // One entry per reading, pushed together with it, so the two stay in step.
  derived.reserve(std::min(n, lines.size()));
  // What a data line of 2, 3 or 4 electrodes holds, for the refusals.
  std::string names[5];
  for (std::size_t e = 2; e <= 4; ++e)
    names[e] = std::to_string(e) + " electrodes' x and z, the value" + (has_ip ? " and ip" : "");
  std::vector<std::string_view> f;
  for (std::size_t k = 0; k < n; ++k) {
    const text_line* l = c.next();
    if (!l) return at_line(c.last_line(), "the file ends before reading " + std::to_string(k + 1) + " of " + std::to_string(n));
    fields(l->text, f);
    std::size_t electrodes = 0;
    if (f.empty() || !count(f[0], electrodes, 4) || electrodes < 2)
      return at_line(l->number, "a general array's line starts with its number of electrodes, 2, 3 or 4, not " +
                                    (f.empty() ? std::string("nothing") : quoted(f[0])));
    // Four electrodes with IP make 1 + 8 + 1 + 1 = 11 fields, exactly max_numbers; two without IP
    // make 6.
    const std::size_t want = 1 + 2 * electrodes + 1 + (has_ip ? 1 : 0);
    auto v = data_numbers(*l, f, want, names[electrodes]);
    if (!v) return v.failure();
    // C1, C2, P1, P2; with three electrodes C1, P1, P2 and with two C1, P1.
    std::optional<std::size_t> at[4];
    // Slots are in the order A, B, M, N. Three electrodes fill 0, 2 and 3, leaving B remote; two
    // fill 0 and 2, leaving B and N remote. Each list holds 0 and 2, which is why at[0] and at[2]
    // can be dereferenced below.
    const std::size_t slots4[] = {0, 1, 2, 3}, slots3[] = {0, 2, 3}, slots2[] = {0, 2};
    const std::size_t* slots = electrodes == 4 ? slots4 : electrodes == 3 ? slots3 : slots2;
    for (std::size_t e = 0; e < electrodes; ++e)
      at[slots[e]] = table.at({(*v)[1 + 2 * e], 0, (*v)[2 + 2 * e]});
    line_reading r;
    r.a = *at[0];
    r.b = at[1];
    r.m = *at[2];
    r.n = at[3];
    const double value = (*v)[1 + 2 * electrodes];
    // For a resistance, rhoa is NaN until rhoa_from_resistance fills it in at the end.
    if (*type == 1) {
      r.resistance = value;
      r.rhoa = NAN;
    } else {
      r.rhoa = value;
    }
    if (has_ip) r.ip = (*v)[want - 1];
    r.line = l->number;
    d.readings.push_back(r);
    derived.push_back(*type == 1);
  }
  if (auto s = topography(c, d, false); !s) return s.failure();
  // The electrodes reach d only here, and the geometric factors need their places, so this comes
  // before rhoa_from_resistance.
  table.put_in_order(d);
  rhoa_from_resistance(d, derived);
  return d;
}

}  // namespace vescurve::lines

namespace vescurve {

using lines::at_line;

// Writes every reading as a general-array row of apparent resistivity, in the layout read_res2dinv
// takes. What the format cannot express is refused, and no partial text is returned.
expected<std::string> write_res2dinv(const line_data& file) {
  const auto along = line_along_its_direction(file);
  if (!along) return along.failure();
  const line_data& d = *along;
  for (const auto& e : d.electrodes)
    if (e.y != 0) return fault("an electrode stands off the line (y is not 0): Res2DInv takes x and elevation alone");
  std::string s;
  std::string title;
  // A line break within the title would push every later header line out of its place.
  for (const char ch : d.meta.title) title += ch == '\n' || ch == '\r' ? ' ' : ch;
  s += title.empty() ? "vescurve line" : title;
  s += '\n';
  append_shortest(s, d.meta.spacing > 0 ? d.meta.spacing : 1.0);
  // General array, sub-array code 0, the descriptive line and type 0 for apparent resistivity;
  // then the number of readings and the x-location flag.
  s += "\n11\n0\nType of measurement (0=app. resistivity,1=resistance)\n0\n";
  s += std::to_string(d.readings.size()) + "\n1\n";
  const bool ip = d.meta.ip != ip_unit::none;
  if (ip) {
    s += "1\nChargeability\n";
    // Milliseconds are spelled "msec" here, though ip_unit_name gives "ms"; ip_block reads both.
    s += d.meta.ip == ip_unit::ms ? "msec" : ip_unit_name(d.meta.ip);
    s += "\n0,1\n";
  } else {
    s += "0\n";
  }
  for (const auto& r : d.readings) {
    if (!std::isfinite(r.rhoa))
      return at_line(r.line, "a reading without an apparent resistivity, which a Res2DInv file cannot hold");
    if (ip && !r.ip) return at_line(r.line, "a reading without an IP value among readings with IP");
    const std::optional<std::size_t> at[4] = {r.a, r.b, r.m, r.n};
    std::size_t k = 0;
    for (const auto& e : at)
      if (e) ++k;
    // Three electrodes are read back as A, M and N, so a row of A, B and M would come back with B
    // taken for M.
    if (k == 3 && r.b) return at_line(r.line, "a reading whose N alone is remote, which Res2DInv's three electrodes cannot say");
    s += std::to_string(k);
    // Remote electrodes are left out, the rest keeping the order A, B, M, N that the reader's
    // slots expect.
    for (const auto& e : at) {
      if (!e) continue;
      s += ' ';
      append_shortest(s, d.electrodes[*e].x);
      s += ' ';
      append_shortest(s, d.electrodes[*e].z);
    }
    s += ' ';
    append_shortest(s, r.rhoa);
    if (ip) {
      s += ' ';
      append_shortest(s, *r.ip);
    }
    s += '\n';
  }
  // The first 0 is the topography flag, at which the reader stops; the elevations are already in
  // the rows.
  s += "0\n0\n0\n0\n0\n";
  return s;
}

}  // namespace vescurve
