// The Python module: NumPy arrays in and out of the C++ libraries, the GIL
// released while they compute.  No numerics of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render.h"
#include "vescurve/arrays.h"
#include "vescurve/inversion.h"
#include "vescurve/model.h"

namespace py = pybind11;
using namespace vescurve;

namespace {

using f32 = py::array_t<float, py::array::c_style | py::array::forcecast>;
using f64 = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::vector<float> vector_of(const f32& a, const char* name) {
  if (a.ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional, not of shape with " +
                                           std::to_string(a.ndim()) + " dimensions");
  return {a.data(), a.data() + a.size()};
}

void require(const std::vector<float>& v, const char* name, bool zero_allowed) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!std::isfinite(v[i]) || v[i] < 0 || (!zero_allowed && v[i] == 0))
      throw py::value_error(std::string(name) + "[" + std::to_string(i) + "] = " + std::to_string(v[i]) +
                            (zero_allowed ? ": must be finite and not negative" : ": must be finite and positive"));
}

struct model_args {
  std::vector<float> rho, thk, ab2;
};

model_args check_model(const f32& rho, const f32& thk, const f32& ab2) {
  model_args m{vector_of(rho, "rho"), vector_of(thk, "thk"), vector_of(ab2, "ab2")};
  if (m.rho.empty()) throw py::value_error("rho must hold at least the basement");
  if (m.thk.size() + 1 != m.rho.size())
    throw py::value_error("thk must hold len(rho) - 1 = " + std::to_string(m.rho.size() - 1) +
                          " thicknesses, not " + std::to_string(m.thk.size()));
  require(m.rho, "rho", false);
  require(m.thk, "thk", true);
  require(m.ab2, "ab2", false);
  return m;
}

// The ideal Schlumberger array (no mn2) takes the 70-point path; any other
// the general model.
bool ideal(const std::string& array, const py::object& mn2) {
  if (array == "schlumberger" && mn2.is_none()) return true;
  static const char* const known[] = {"schlumberger", "wenner", "dipole-dipole", "pole-dipole", "pole-pole",
                                      "electrodes"};
  for (const char* k : known)
    if (array == k) return false;
  throw py::value_error("unknown array '" + array +
                        "': expected schlumberger, wenner, dipole-dipole, pole-dipole, pole-pole or electrodes");
}

py::array_t<float> to_numpy(const std::vector<float>& v) {
  py::array_t<float> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

py::array_t<float> spacings_array() {
  py::array_t<float> a(nab);
  std::copy(spacings.begin(), spacings.end(), a.mutable_data());
  a.attr("flags").attr("writeable") = false;
  return a;
}

py::array_t<float> py_appres(const f32& rho, const f32& thk, const f32& ab2) {
  const model_args m = check_model(rho, thk, ab2);
  std::vector<float> out(m.ab2.size());
  {
    py::gil_scoped_release nogil;
    appres(ym10_filter, m.rho, m.thk, m.ab2, out, -1);
  }
  return to_numpy(out);
}

std::vector<double> doubles(const py::object& o, const char* name) {
  const f64 a = o.cast<f64>();
  if (a.ndim() > 1) throw py::value_error(std::string(name) + " must be a number or one-dimensional");
  std::vector<double> v(a.data(), a.data() + a.size());
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!(std::isfinite(v[i]) && v[i] > 0))
      throw py::value_error(std::string(name) + "[" + std::to_string(i) + "] must be finite and positive");
  return v;
}

double pick(const std::vector<double>& v, std::size_t i) { return v.size() == 1 ? v[0] : v[i]; }

// The electrodes of every reading that the array's keywords describe.
std::vector<electrodes> readings_of(const std::string& array, const py::object& ab2, const py::object& mn2,
                                    const py::object& a, const py::object& n, const py::object& electrodes_xy) {
  std::vector<electrodes> at;
  const auto need = [&](const py::object& o, const char* name) {
    if (o.is_none()) throw py::value_error("array '" + array + "' needs " + name);
    return doubles(o, name);
  };
  if (array == "schlumberger") {
    const auto l = need(ab2, "ab2"), s = need(mn2, "mn2");
    if (s.size() != 1 && s.size() != l.size()) throw py::value_error("mn2 must be one number or one per ab2");
    for (std::size_t i = 0; i < l.size(); ++i) {
      if (!(pick(s, i) < l[i])) throw py::value_error("mn2 must be below ab2 at reading " + std::to_string(i));
      at.push_back(schlumberger(l[i], pick(s, i)));
    }
  } else if (array == "wenner" || array == "pole-pole") {
    for (double x : need(a, "a")) at.push_back(array == "wenner" ? wenner(x) : pole_pole(x));
  } else if (array == "dipole-dipole" || array == "pole-dipole") {
    const auto x = need(a, "a"), k = need(n, "n");
    const std::size_t count = std::max(x.size(), k.size());
    if ((x.size() != 1 && x.size() != count) || (k.size() != 1 && k.size() != count))
      throw py::value_error("a and n must be one number or one per reading");
    for (std::size_t i = 0; i < count; ++i)
      at.push_back(array == "dipole-dipole" ? dipole_dipole(pick(x, i), pick(k, i)) : pole_dipole(pick(x, i), pick(k, i)));
  } else if (array == "electrodes") {
    if (electrodes_xy.is_none()) throw py::value_error("array 'electrodes' needs electrodes, an (n, 4) array");
    const f64 e = electrodes_xy.cast<f64>();
    if (e.ndim() != 2 || e.shape(1) != 4) throw py::value_error("electrodes must have shape (n, 4): xA, xB, xM, xN");
    for (py::ssize_t i = 0; i < e.shape(0); ++i) {
      const double* r = e.data() + 4 * i;
      if (!std::isfinite(r[0]) || !std::isfinite(r[2]) || std::isnan(r[1]) || std::isnan(r[3]))
        throw py::value_error("electrodes row " + std::to_string(i) + ": A and M must be finite; B and N may be inf");
      at.push_back({r[0], r[1], r[2], r[3]});
    }
  } else {
    throw py::value_error("unknown array '" + array +
                          "': expected schlumberger, wenner, dipole-dipole, pole-dipole, pole-pole or electrodes");
  }
  return at;
}

// Any other array than the ideal Schlumberger one: by the general model's
// filter, in double precision.
py::object general_forward(const model_args& m, const std::vector<electrodes>& at) {
  const std::vector<double> rho(m.rho.begin(), m.rho.end()), thk(m.thk.begin(), m.thk.end());
  py::array_t<double> out(static_cast<py::ssize_t>(at.size()));
  {
    py::gil_scoped_release nogil;
    apparent_resistivity_fast(rho, thk, at, {out.mutable_data(), at.size()});
  }
  return out;
}

py::object py_forward(const f32& rho, const f32& thk, const std::string& array, const py::object& ab2,
                      const py::object& mn2, const py::object& a, const py::object& n,
                      const py::object& electrodes_xy) {
  if (array == "schlumberger" && mn2.is_none())
    return ab2.is_none() ? py_appres(rho, thk, spacings_array()) : py_appres(rho, thk, ab2.cast<f32>());
  const model_args m = check_model(rho, thk, spacings_array());
  return general_forward(m, readings_of(array, ab2, mn2, a, n, electrodes_xy));
}

py::tuple py_jacobian(const f32& rho, const f32& thk, const std::string& array, const f32& ab2,
                      const py::object& mn2, const py::object& a, const py::object& n,
                      const py::object& electrodes_xy) {
  const bool plain = ideal(array, mn2);
  const model_args m = check_model(rho, thk, ab2);
  const std::size_t np = 2 * m.rho.size() - 1;
  if (!plain) {
    const auto at = readings_of(array, py::reinterpret_borrow<py::object>(ab2), mn2, a, n, electrodes_xy);
    const std::vector<double> r(m.rho.begin(), m.rho.end()), t(m.thk.begin(), m.thk.end());
    py::array_t<double> out(static_cast<py::ssize_t>(at.size()));
    py::array_t<double> jac({static_cast<py::ssize_t>(at.size()), static_cast<py::ssize_t>(np)});
    {
      py::gil_scoped_release nogil;
      apparent_resistivity_jacobian(r, t, at, {out.mutable_data(), at.size()}, {jac.mutable_data(), at.size() * np});
    }
    return py::make_tuple(out, jac);
  }
  std::vector<float> out(m.ab2.size());
  py::array_t<double> jac({static_cast<py::ssize_t>(m.ab2.size()), static_cast<py::ssize_t>(np)});
  double* j = jac.mutable_data();
  {
    py::gil_scoped_release nogil;
    appres_jacobian(ym10_filter, m.rho, m.thk, m.ab2, out, {j, m.ab2.size() * np});
  }
  return py::make_tuple(to_numpy(out), jac);
}

py::object py_forward_many(const f32& rho, const f32& thk, const std::string& array, const f32& ab2,
                           const py::object& mn2, const py::object& a, const py::object& n,
                           const py::object& electrodes_xy, unsigned threads) {
  const bool plain = ideal(array, mn2);
  if (rho.ndim() != 2 || thk.ndim() != 2)
    throw py::value_error("rho and thk must be two-dimensional, one model a row");
  const auto count = static_cast<std::size_t>(rho.shape(0)), nl = static_cast<std::size_t>(rho.shape(1));
  if (static_cast<std::size_t>(thk.shape(0)) != count)
    throw py::value_error("rho has " + std::to_string(count) + " rows but thk " + std::to_string(thk.shape(0)));
  if (nl == 0) throw py::value_error("rho must hold at least the basement");
  if (static_cast<std::size_t>(thk.shape(1)) + 1 != nl)
    throw py::value_error("thk must have len(rho[0]) - 1 = " + std::to_string(nl - 1) + " columns, not " +
                          std::to_string(thk.shape(1)));
  const std::vector<float> r(rho.data(), rho.data() + rho.size()), t(thk.data(), thk.data() + thk.size());
  require(r, "rho", false);
  require(t, "thk", true);
  if (!plain) {
    const auto at = readings_of(array, py::reinterpret_borrow<py::object>(ab2), mn2, a, n, electrodes_xy);
    const std::vector<double> rd(r.begin(), r.end()), td(t.begin(), t.end());
    std::vector<earth_model> models;
    for (std::size_t k = 0; k < count; ++k)
      models.push_back({std::span(rd).subspan(k * nl, nl), std::span(td).subspan(k * (nl - 1), nl - 1)});
    py::array_t<double> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(at.size())});
    {
      py::gil_scoped_release nogil;
      apparent_resistivity_many(models, at, {out.mutable_data(), count * at.size()}, threads);
    }
    return out;
  }
  const std::vector<float> ab = vector_of(ab2, "ab2");
  require(ab, "ab2", false);
  std::vector<layered_model> models;
  for (std::size_t k = 0; k < count; ++k)
    models.push_back({std::span(r).subspan(k * nl, nl), std::span(t).subspan(k * (nl - 1), nl - 1)});
  py::array_t<float> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(ab.size())});
  float* o = out.mutable_data();
  {
    py::gil_scoped_release nogil;
    appres_many(ym10_filter, models, ab, {o, count * ab.size()}, threads);
  }
  return out;
}

py::list pair_of(interval i) {
  py::list l;
  l.append(i.low);
  l.append(i.high);
  return l;
}

py::dict interval_dict(const layer_estimate& l, bool base) {
  py::dict d;
  d["resistivity"] = l.rho;
  d["resistivity_interval"] = pair_of(l.rho_i);
  if (!base) {
    d["thickness"] = l.thk;
    d["thickness_interval"] = pair_of(l.thk_i);
    d["conductance"] = l.s;
    d["conductance_interval"] = pair_of(l.s_i);
    d["transverse_resistance"] = l.t;
    d["transverse_resistance_interval"] = pair_of(l.t_i);
  }
  d["depth"] = l.depth;
  d["depth_interval"] = pair_of(l.depth_i);
  return d;
}

// The same members as vescurve-invert --json.
py::dict result_dict(const inversion_result& r) {
  py::dict d;
  py::list layers;
  for (std::size_t k = 0; k < r.layers.size(); ++k) layers.append(interval_dict(r.layers[k], k + 1 == r.layers.size()));
  d["layers"] = layers;
  d["chi2"] = r.chi2;
  d["n"] = r.n;
  d["chi2_per_n"] = r.n ? r.chi2 / static_cast<double>(r.n) : 0.0;
  d["rms_percent"] = r.rms_percent;
  d["iterations"] = r.iterations;
  d["converged"] = r.converged;
  d["reason"] = r.reason;
  d["starts"] = r.starts;
  if (r.general) d["array"] = array_name(r.array);
  if (!r.shifts.empty()) {
    py::list l;
    for (const auto& x : r.shifts) {
      py::dict e;
      e["mn2"] = x.mn2;
      e["readings"] = x.readings;
      e["factor"] = x.factor;
      e["factor_interval"] = pair_of(x.factor_i);
      l.append(e);
    }
    d["segment_shifts"] = l;
  }
  if (r.lambda > 0) d["roughness_weight"] = r.lambda;
  if (!r.candidates.empty()) {
    py::list c;
    for (const auto& x : r.candidates) {
      py::dict e;
      e["layers"] = x.layers;
      e["fitted"] = x.fitted;
      if (x.fitted) {
        e["chi2"] = x.chi2;
        e["bic"] = x.bic;
      }
      c.append(e);
    }
    d["candidates"] = c;
  }
  return d;
}

inversion_result py_invert(const f64& ab2, const f64& rhoa, const py::object& error, const py::object& layers,
                           const py::dict& fix, const py::dict& bounds, const py::object& start, bool smooth,
                           const py::object& mn2, const std::string& array, const py::object& n_keyword,
                           bool segment_shift) {
  const auto kind = array_named(array);
  if (!kind)
    throw py::value_error("unknown array '" + array +
                          "' for invert: expected schlumberger, wenner, dipole-dipole, pole-dipole or pole-pole");
  if (!mn2.is_none() && !n_keyword.is_none()) throw py::value_error("give mn2 or n, not both");
  const py::object& second_o = mn2.is_none() ? n_keyword : mn2;
  if (ab2.ndim() != 1 || rhoa.ndim() != 1 || ab2.size() != rhoa.size())
    throw py::value_error("ab2 and rhoa must be one-dimensional and of one length");
  const auto n = static_cast<std::size_t>(ab2.size());
  std::vector<double> err(n, 0.03);
  if (py::isinstance<py::float_>(error) || py::isinstance<py::int_>(error)) {
    std::fill(err.begin(), err.end(), error.cast<double>());
  } else {
    const f64 e = error.cast<f64>();
    if (e.ndim() != 1 || static_cast<std::size_t>(e.size()) != n)
      throw py::value_error("error must be a number or one per reading");
    err.assign(e.data(), e.data() + n);
  }
  std::vector<reading> data;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = ab2.data()[i], r = rhoa.data()[i];
    const char* bad = !(std::isfinite(a) && a > 0)          ? "ab2"
                      : !(std::isfinite(r) && r > 0)        ? "rhoa"
                      : !(std::isfinite(err[i]) && err[i] > 0) ? "error"
                                                            : nullptr;
    if (bad) throw py::value_error(std::string(bad) + "[" + std::to_string(i) + "] must be finite and positive");
    data.push_back({a, r, err[i]});
  }
  if (!second_o.is_none()) {
    const f64 sv = second_o.cast<f64>();
    if (sv.ndim() > 1 || (sv.size() != 1 && static_cast<std::size_t>(sv.size()) != n))
      throw py::value_error(std::string(mn2.is_none() ? "n" : "mn2") + " must be one number or one per reading");
    for (std::size_t i = 0; i < n; ++i) data[i].mn2 = sv.data()[sv.size() == 1 ? 0 : i];
  }
  invert_options o;
  o.array = *kind;
  o.segment_shift = segment_shift;
  o.smooth = smooth;
  if (py::isinstance<py::str>(layers)) {
    if (layers.cast<std::string>() != "auto") throw py::value_error("layers must be a count or 'auto'");
  } else {
    o.layers = layers.cast<int>();
    if (o.layers < 1 || o.layers > 100) throw py::value_error("layers must lie between 1 and 100, or be 'auto'");
  }
  for (const auto& [name, value] : fix) o.constraints.push_back({name.cast<std::string>(), {value.cast<double>(), {}, {}, {}}});
  for (const auto& [name, value] : bounds) {
    const auto lh = value.cast<std::pair<double, double>>();
    o.constraints.push_back({name.cast<std::string>(), {{}, lh.first, lh.second, {}}});
  }
  if (!start.is_none())
    for (const auto& [name, value] : start.cast<py::dict>())
      o.constraints.push_back({name.cast<std::string>(), {{}, {}, {}, value.cast<double>()}});
  inversion_result r;
  {
    py::gil_scoped_release nogil;
    r = invert(data, o);
  }
  if (!r.ok) throw py::value_error(r.error);
  return r;
}

py::tuple py_read_result(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw py::value_error(path + ": cannot read the file");
  const std::string text{std::istreambuf_iterator<char>(f), {}};
  std::vector<float> ab, rhoa;
  const auto field = [&](std::size_t line, const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) throw py::value_error(path + ":" + std::to_string(line) + ": an empty field");
    const std::string t = s.substr(b);
    if (t.find_first_not_of('*') == std::string::npos) return std::nanf("");  // did not fit
    if (t == "NaN") return std::nanf("");
    if (t == "Infinity") return INFINITY;
    if (t == "-Infinity") return -INFINITY;
    float v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
      throw py::value_error(path + ":" + std::to_string(line) + ": '" + t + "' is not a result field");
    return v;
  };
  std::size_t line = 0, at = 0;
  while (at < text.size()) {
    ++line;
    const std::size_t lf = text.find('\n', at);
    const std::string l = text.substr(at, lf == std::string::npos ? std::string::npos : lf - at);
    if (l.size() != 2 * field_width || lf == std::string::npos)
      throw py::value_error(path + ":" + std::to_string(line) +
                            ": not a result line (two 12-character fields and a line feed)");
    ab.push_back(field(line, l.substr(0, field_width)));
    rhoa.push_back(field(line, l.substr(field_width)));
    at = lf + 1;
  }
  if (line == 0) throw py::value_error(path + ":1: an empty file is not a result file");
  return py::make_tuple(to_numpy(ab), to_numpy(rhoa));
}

void py_write_result(const std::string& path, const f32& rhoa) {
  const std::vector<float> r = vector_of(rhoa, "rhoa");
  if (r.size() != spacings.size())
    throw py::value_error("rhoa must hold one value for each of the " + std::to_string(nab) +
                          " spacings, not " + std::to_string(r.size()));
  std::string text(spacings.size() * line_length, ' ');
  render_result(spacings, r, text.data());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw py::value_error(path + ": cannot open the file for writing");
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) throw py::value_error(path + ": cannot write the file");
}

}  // namespace

PYBIND11_MODULE(vescurve, m) {
  m.doc() = R"(Schlumberger apparent-resistivity curves of a layered earth, and their inversion.

The forward model is vescurve's 70-point linear filter, bit for bit the one of the
sounding program and of the C++ library: every resistivity, thickness, spacing and
result is IEEE single precision (float32), and the same inputs give the same bits on
any machine.

  SPACINGS                        the program's 32 half-spacings AB/2, 1 to 7500
  appres(rho, thk, ab2)           the curve
  forward(rho, thk, array, ab2)   the same, by array name
  jacobian(rho, thk, ...)         the curve and d ln rhoa / d ln p
  forward_many(rho, thk, ...)     many models over threads
  invert(ab2, rhoa, ...)          the layered earth behind a sounding
  read_result(path), write_result(path, rhoa)
                                  the program's 800-byte result file

rho holds the resistivities from the top down, the basement last; thk the
thicknesses of the layers above the basement (len(rho) - 1 of them).)";

  m.attr("SPACINGS") = spacings_array();

  m.def("appres", &py_appres, py::arg("rho"), py::arg("thk"), py::arg("ab2") = spacings_array(),
        R"(The 70-point ideal-Schlumberger curve at the half-spacings ab2, as float32.

Bit-identical to the C++ library and to the values of the program's result file.
rho: resistivities, basement last; thk: len(rho) - 1 thicknesses; ab2: spacings
in the thicknesses' unit (default SPACINGS).)");

  m.def("forward", &py_forward, py::arg("rho"), py::arg("thk"), py::arg("array") = "schlumberger",
        py::arg("ab2") = py::none(), py::arg("mn2") = py::none(), py::arg("a") = py::none(),
        py::arg("n") = py::none(), py::arg("electrodes") = py::none(),
        R"(Apparent resistivity of a named array.

array="schlumberger" with mn2=None: the ideal array by the 70-point filter, float32,
the same as appres (ab2 defaults to SPACINGS).  With mn2, and for "wenner" (a),
"dipole-dipole" and "pole-dipole" (a, n), "pole-pole" (a) and "electrodes" (an
(n, 4) array of xA, xB, xM, xN, inf for a remote B or N): the general model's J0
filter, float64, within 6.5e-7 of the exact two-layer series.  One value of a, n or mn2 serves every reading.)");

  m.def("jacobian", &py_jacobian, py::arg("rho"), py::arg("thk"), py::arg("array") = "schlumberger",
        py::arg("ab2") = spacings_array(), py::arg("mn2") = py::none(), py::arg("a") = py::none(),
        py::arg("n") = py::none(), py::arg("electrodes") = py::none(),
        R"((rhoa, J): the curve and its Jacobian in log parameters.

J[i, k] = d ln rhoa[i] / d ln p[k] with p = (rho[0], ..., rho[n-1], thk[0], ..., thk[n-2]),
computed analytically.  The ideal array (mn2=None): rhoa has the bits of appres.
Any other, with forward()'s keywords: rhoa has the bits of forward(), float64.)");

  m.def("forward_many", &py_forward_many, py::arg("rho"), py::arg("thk"), py::arg("array") = "schlumberger",
        py::arg("ab2") = spacings_array(), py::arg("mn2") = py::none(), py::arg("a") = py::none(),
        py::arg("n") = py::none(), py::arg("electrodes") = py::none(), py::arg("threads") = 0,
        R"(The curves of many models over threads: rho and thk are 2-D, one model a row.

Returns an array of shape (models, readings), row by row bit-identical to appres
(float32) or, with forward()'s keywords for any other array, to forward() (float64).
threads=0 uses every core.)");

  py::class_<inversion_result>(m, "Result", "The outcome of invert().")
      .def_property_readonly("rho", [](const inversion_result& r) { return to_numpy(r.rho); },
                             "the model's resistivities, basement last (float32)")
      .def_property_readonly("thk", [](const inversion_result& r) { return to_numpy(r.thk); },
                             "the model's thicknesses (float32)")
      .def_readonly("chi2", &inversion_result::chi2)
      .def_readonly("n", &inversion_result::n)
      .def_readonly("rms_percent", &inversion_result::rms_percent)
      .def_readonly("iterations", &inversion_result::iterations)
      .def_readonly("converged", &inversion_result::converged)
      .def_readonly("reason", &inversion_result::reason)
      .def_property_readonly("layers", [](const inversion_result& r) { return py::list(result_dict(r)["layers"]); },
                             "per layer: resistivity, thickness, depth, conductance S, transverse resistance T, "
                             "each with its 68% interval")
      .def("to_dict", &result_dict, "the same members as vescurve-invert --json")
      .def("__repr__", [](const inversion_result& r) {
        return "<vescurve.Result: " + std::to_string(r.layers.size()) + " layers, chi2 " + std::to_string(r.chi2) +
               ", " + (r.converged ? "converged" : "not converged") + ">";
      });

  m.def("invert", &py_invert, py::arg("ab2"), py::arg("rhoa"), py::arg("error") = 0.03,
        py::arg("layers") = "auto", py::arg("fix") = py::dict(), py::arg("bounds") = py::dict(),
        py::arg("start") = py::none(), py::arg("smooth") = false, py::arg("mn2") = py::none(),
        py::arg("array") = "schlumberger", py::arg("n") = py::none(), py::arg("segment_shift") = false,
        R"(The layered earth behind measured apparent resistivities.

ab2, rhoa: the readings; error: the relative error (sigma of ln rhoa), one number
or one per reading; layers: a count (counting the basement) or "auto" (1 to 6 by
BIC); fix={"h1": 2.5}, bounds={"rho2": (20, 40)}, start={"rho1": 100}: constraints
on the parameters rho1..rhoN and h1..h(N-1); smooth=True: Occam's smooth model.
array: "schlumberger" (ab2 is AB/2; mn2, one number or one per reading, a finite
MN/2), "wenner" or "pole-pole" (ab2 is a), "dipole-dipole" or "pole-dipole" (ab2
is a, n the dipoles' n).  segment_shift=True: one static shift for each MN/2
segment after the first, reported in to_dict()["segment_shifts"].
Raises ValueError on bad input; returns a Result.)");

  m.def("read_result", &py_read_result, py::arg("path"),
        R"((ab2, rhoa): the two columns of a result file, as float32.

A field of asterisks (a value that did not fit) reads as NaN.  A file that is not
a result file raises ValueError naming the line.)");

  m.def("write_result", &py_write_result, py::arg("path"), py::arg("rhoa"),
        R"(Writes the program's 800-byte result file for the 32 SPACINGS, with its rendering.)");
}
