// The Python module: NumPy arrays in and out of the C++ libraries, the GIL
// released while they compute.  No numerics of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <cmath>
#include <cstdio>
#include <cerrno>
#include <complex>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "vescurve/area.h"
#include "vescurve/arrays.h"
#include "vescurve/chargeability.h"
#include "vescurve/phase_fit.h"
#include "vescurve/complex_resistivity.h"
#include "vescurve/joint.h"
#include "vescurve/earth.h"
#include "vescurve/formats.h"
#include "vescurve/inversion.h"
#include "vescurve/line.h"
#include "vescurve/profile.h"
#include "vescurve/sampler.h"
#include "vescurve/model.h"
#include "vescurve/options.h"

namespace py = pybind11;
using namespace vescurve;

namespace {

using f32 = py::array_t<float, py::array::c_style | py::array::forcecast>;
constexpr std::size_t chunk_models = 1 << 14;  // forward_many's models between looks for Ctrl-C
using f64 = py::array_t<double, py::array::c_style | py::array::forcecast>;

// A number as Python and NumPy spell one: int, float, a NumPy scalar or a
// 0-d array; bool and anything else is a TypeError naming the argument.
double number_of(const py::handle& v, const std::string& what) {
  if (py::isinstance<py::bool_>(v) || v.is_none() || py::isinstance<py::str>(v) || py::isinstance<py::bytes>(v))
    throw py::type_error(what + " must be a number, not " + std::string(py::str(py::type::of(v).attr("__name__"))));
  try {
    return py::float_(py::reinterpret_borrow<py::object>(v)).cast<double>();
  } catch (const py::error_already_set&) {
    throw py::type_error(what + " must be a number, not " + std::string(py::str(py::type::of(v).attr("__name__"))));
  }
}

// An argument as an array of numbers, as NumPy converts one; anything it
// cannot convert is a TypeError naming the argument (not pybind11's list of
// signatures, with every argument's value in it).
template <class T>
py::array_t<T, py::array::c_style | py::array::forcecast> array_of(const py::handle& v, const char* name) {
  using A = py::array_t<T, py::array::c_style | py::array::forcecast>;
  const std::string type = py::str(py::type::of(v).attr("__name__"));
  if (v.is_none() || py::isinstance<py::str>(v) || py::isinstance<py::bytes>(v) || py::isinstance<py::dict>(v))
    throw py::type_error(std::string(name) + " must be a number or an array of numbers, not " + type);
  try {
    return py::module_::import("numpy").attr("asarray")(v, py::dtype::of<T>()).template cast<A>();
  } catch (const py::error_already_set& e) {
    if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_TypeError)) throw;
    throw py::type_error(std::string(name) + " must be a number or an array of numbers, not " + type + " (" +
                         std::string(py::str(e.value())) + ")");
  }
}

std::string name_of(const py::handle& k, const char* keyword) {
  if (!py::isinstance<py::str>(k))
    throw py::type_error(std::string(keyword) + ": parameter names are str, such as 'rho1' or 'h1', not " +
                         std::string(py::str(py::type::of(k).attr("__name__"))));
  return k.cast<std::string>();
}

// threads as scikit-learn and joblib take them: None or -1 for every core.
unsigned threads_of(const py::object& t) {
  if (t.is_none()) return 0;
  if (!py::isinstance<py::int_>(t) || py::isinstance<py::bool_>(t)) throw py::type_error("threads must be an int or None");
  const long v = t.cast<long>();
  if (v == -1 || v == 0) return 0;
  if (v < 1 || v > 4096) throw py::value_error("threads must be a count from 1 to 4096, or 0, -1 or None for every core");
  return static_cast<unsigned>(v);
}

// An array's values, copied out byte by byte: NumPy may hand over a buffer
// that is not aligned for its type (an unpickled array, a view into bytes),
// which must not be read as doubles in place.
template <class T, int F>
std::vector<T> values(const py::array_t<T, F>& a) {
  std::vector<T> v(static_cast<std::size_t>(a.size()));
  if (!v.empty()) std::memcpy(v.data(), a.data(), v.size() * sizeof(T));
  return v;
}

std::vector<float> vector_of(const f32& a, const char* name) {
  if (a.ndim() == 0) return values(a);  // a scalar is one value, as NumPy's atleast_1d takes it
  if (a.ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional, not of shape with " +
                                           std::to_string(a.ndim()) + " dimensions");
  return values(a);
}

void require(const std::vector<float>& v, const char* name, bool zero_allowed) {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (!std::isfinite(v[i]) || v[i] < 0 || (!zero_allowed && v[i] == 0))
      throw py::value_error(std::string(name) + "[" + std::to_string(i) + "] = " + std::to_string(v[i]) +
                            (zero_allowed ? ": must be finite and not negative" : ": must be finite and positive"));
}

// A model as the libraries check it, in float64 as given; the ideal path's
// float32 copy beside it.
struct model_args {
  std::vector<double> rho, thk;
  std::vector<float> rho_f, thk_f, ab2;
};

std::string earth_problem(const error& e) {
  return e.field.empty() ? e.what : e.field + ": " + e.what;
}

model_args check_model(const f64& rho, const f64& thk, const f32& ab2) {
  const auto one_d = [](const f64& x, const char* name) {
    if (x.ndim() != 1) throw py::value_error(std::string(name) + " must be one-dimensional, not of shape with " +
                                             std::to_string(x.ndim()) + " dimensions");
    return values(x);
  };
  model_args m{one_d(rho, "rho"), one_d(thk, "thk"), {}, {}, vector_of(ab2, "ab2")};
  if (auto e = validate_earth(m.rho, m.thk); !e) throw py::value_error(earth_problem(e.failure()));
  m.rho_f.assign(m.rho.begin(), m.rho.end());
  m.thk_f.assign(m.thk.begin(), m.thk.end());
  require(m.ab2, "ab2", false);
  return m;
}

// The ideal Schlumberger array (no mn2) takes the 70-point path; any other
// the general model.
std::string unknown_array(const std::string& array, bool electrodes_too) {
  return "unknown array '" + array + "': expected " + array_name_list() + (electrodes_too ? " (or electrodes)" : "");
}

bool ideal(const std::string& array, const py::object& mn2) {
  if (array == "electrodes") return false;
  const auto a = array_named(array);
  if (!a) throw py::value_error(unknown_array(array, true));
  if (*a != array_kind::schlumberger) return false;
  if (mn2.is_none()) return true;
  for (const double x : values(mn2.cast<f64>()))
    if (x != 0) return false;
  return true;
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

py::array_t<float> py_appres(const py::object& rho, const py::object& thk, const py::object& ab2) {
  const model_args m = check_model(array_of<double>(rho, "rho"), array_of<double>(thk, "thk"), array_of<float>(ab2, "ab2"));
  std::vector<float> out(m.ab2.size());
  {
    py::gil_scoped_release nogil;
    appres(ym10_filter, m.rho_f, m.thk_f, m.ab2, out);
  }
  return to_numpy(out);
}

std::vector<double> doubles(const py::object& o, const char* name) {
  const f64 a = o.cast<f64>();
  if (a.ndim() > 1) throw py::value_error(std::string(name) + " must be a number or one-dimensional");
  return values(a);
}

// How Python names a library failure's field.
std::string keyword_of(const error& e) {
  switch (e.kind) {
    // A constraints file's line or a record: its what names the file or the record.
    case fault_kind::fix: return e.line || e.what.starts_with("constraints[") ? "" : "fix: ";
    case fault_kind::bound: return e.line || e.what.starts_with("constraints[") ? "" : "bounds: ";
    case fault_kind::start: return "start: ";
    case fault_kind::reading: return "reading " + std::to_string(e.line) + ": ";
    default: break;
  }
  return {};
}

// The readings that the array's keywords describe, checked as every face
// checks them.
struct readings_args {
  std::optional<array_kind> kind;      // none: electrodes by position
  std::vector<placement> at;
  std::vector<electrodes> positions;  // for kind none
};

readings_args readings_of(const std::string& array, const py::object& ab2, const py::object& mn2,
                          const py::object& a, const py::object& n, const py::object& electrodes_xy) {
  readings_args r;
  const auto need = [&](const py::object& o, const char* name) {
    if (o.is_none()) throw py::value_error("array '" + array + "' needs " + name);
    return doubles(o, name);
  };
  if (array == "electrodes") {
    if (electrodes_xy.is_none()) throw py::value_error("array 'electrodes' needs electrodes, an (n, 4) array");
    const f64 e = electrodes_xy.cast<f64>();
    if (e.ndim() != 2 || e.shape(1) != 4) throw py::value_error("electrodes must have shape (n, 4): xA, xB, xM, xN");
    const std::vector<double> xy = values(e);
    for (py::ssize_t i = 0; i < e.shape(0); ++i) {
      const double* x = xy.data() + 4 * i;
      const electrodes at{x[0], x[1], x[2], x[3]};
      if (auto v = validate(at); !v) throw py::value_error("electrodes row " + std::to_string(i) + ": " + v.failure().what);
      r.positions.push_back(at);
    }
    return r;
  }
  r.kind = array_named(array);
  if (!r.kind) throw py::value_error(unknown_array(array, true));
  const bool sch = *r.kind == array_kind::schlumberger;
  // The array's own keywords, and no other.
  if (sch && (!a.is_none() || !n.is_none()))
    throw py::value_error("array 'schlumberger' takes ab2 and mn2, not a or n");
  if (!sch && (!mn2.is_none() || !ab2.is_none()))
    throw py::value_error("array '" + array + "' takes a" + (takes_second(*r.kind) ? " and n" : "") + ", not ab2 or mn2");
  if (!takes_second(*r.kind) && !n.is_none()) throw py::value_error("array '" + array + "' takes no n");
  const char* first_name = sch ? "ab2" : "a";
  const char* second_kw = sch ? "mn2" : "n";
  const py::object& first_o = sch ? ab2 : a;
  const py::object& second_o = sch ? mn2 : n;
  // Schlumberger's spacings default to SPACINGS, as jacobian's and forward_many's do.
  const std::vector<double> first =
      sch && ab2.is_none() ? std::vector<double>(spacings.begin(), spacings.end()) : need(first_o, first_name);
  std::vector<double> second;
  if (takes_second(*r.kind) && !sch) second = need(second_o, second_kw);
  if (sch && !mn2.is_none()) {
    const f64 v = mn2.cast<f64>();
    if (v.ndim() > 1) throw py::value_error("mn2 must be a number or one-dimensional");
    second = values(v);
  }
  auto at = placements(*r.kind, first, second);
  if (!at && at.failure().field == "lengths")
    throw py::value_error(std::string(first_name) + " and " + second_kw + ": " + at.failure().what);
  if (!at) throw py::value_error(keyword_of(at.failure()) + at.failure().what);
  r.at = std::move(*at);
  return r;
}

// The electrodes of readings for the general model, an ideal reading beside
// finite MN/2 as the model's limit (as the inversion takes it).
std::vector<electrodes> general_positions(const readings_args& r) {
  if (!r.kind) return r.positions;
  std::vector<electrodes> e;
  for (const auto& p : r.at) e.push_back(general_geometry(*r.kind, p));
  return e;
}

py::object py_forward(const py::object& rho_o, const py::object& thk_o, const std::string& array, const py::object& ab2,
                      const py::object& mn2, const py::object& a, const py::object& n,
                      const py::object& electrodes_xy) {
  if (ideal(array, mn2)) {
    if (!a.is_none() || !n.is_none() || !electrodes_xy.is_none())
      throw py::value_error("array 'schlumberger' takes ab2 and mn2, not a, n or electrodes");
    return py_appres(rho_o, thk_o, ab2.is_none() ? py::object(spacings_array()) : ab2);
  }
  const model_args m = check_model(array_of<double>(rho_o, "rho"), array_of<double>(thk_o, "thk"), spacings_array());
  const readings_args r = readings_of(array, ab2, mn2, a, n, electrodes_xy);
  const std::vector<double>&rd = m.rho, &td = m.thk;
  const std::size_t count = r.kind ? r.at.size() : r.positions.size();
  py::array_t<double> out(static_cast<py::ssize_t>(count));
  {
    py::gil_scoped_release nogil;
    if (r.kind) apparent_resistivity_curve(*r.kind, r.at, rd, td, {out.mutable_data(), count});
    else apparent_resistivity_filter(rd, td, r.positions, {out.mutable_data(), count});
  }
  return out;
}

// The polarisation forward() was given: none, chargeability (mV/V, as
// vescurve-forward --chargeability), or Pelton's m, tau, c at a frequency.
struct polarisation_args {
  std::vector<double> chargeability;  // fractions, checked
  std::vector<double> m, tau, c;
  double frequency = 0;
  bool pelton = false;
};

polarisation_args polarisation_of(std::span<const double> rho, const py::object& chargeability, const py::object& m,
                                  const py::object& tau, const py::object& c, const py::object& frequency) {
  polarisation_args p;
  p.pelton = !(m.is_none() && tau.is_none() && c.is_none() && frequency.is_none());
  if (!chargeability.is_none() && p.pelton)
    throw py::value_error("chargeability and m describe the polarisation two ways: give one");
  if (!chargeability.is_none()) {
    p.chargeability = doubles(chargeability, "chargeability");
    for (std::size_t k = 0; k < p.chargeability.size(); ++k) {
      double& v = p.chargeability[k];
      if (!(v >= 0) || !(v < millivolts_per_volt))
        throw py::value_error("chargeability[" + std::to_string(k) + "] (" + shortest(v) +
                              ") must be at least 0 and less than 1000 mV/V");
      v /= millivolts_per_volt;
    }
    if (auto e = validate_chargeability(rho, p.chargeability); !e) throw py::value_error("chargeability: " + e.failure().what);
    return p;
  }
  if (!p.pelton) return p;
  for (const auto& [o, name] : {std::pair{&m, "m"}, {&tau, "tau"}, {&c, "c"}, {&frequency, "frequency"}})
    if (o->is_none()) throw py::value_error(std::string(name) + " is missing: m, tau, c and frequency go together");
  p.m = doubles(m, "m"), p.tau = doubles(tau, "tau"), p.c = doubles(c, "c");
  p.frequency = number_of(frequency, "frequency");
  if (auto v = validate_pelton({p.m, p.tau, p.c}, rho.size(), p.frequency); !v) {
    const error& e = v.failure();
    std::string what = e.field + (e.line ? "[" + std::to_string(e.line - 1) + "]" : "") + ": " + e.what;
    if (e.field == "m" && e.line && p.m[e.line - 1] >= 1) what += " (m is a fraction: 0.2 for 200 mV/V)";
    throw py::value_error(what);
  }
  return p;
}

// forward() with polarisation: (rhoa, ma) for chargeability, ma in mV/V
// beside forward()'s own rhoa; the complex rhoa* for Pelton's layers.
py::object forward_polarised(const readings_args& r, const polarisation_args& p, const model_args& md,
                             const py::object& rhoa) {
  const std::size_t count = r.kind ? r.at.size() : r.positions.size();
  const std::vector<double>&rd = md.rho, &td = md.thk;
  if (!p.pelton) {
    py::array_t<double> ma(static_cast<py::ssize_t>(count));
    {
      py::gil_scoped_release nogil;
      const std::span<double> out{ma.mutable_data(), count};
      if (r.kind) apparent_chargeability_curve(*r.kind, r.at, rd, td, p.chargeability, out);
      else apparent_chargeability(rd, td, p.chargeability, r.positions, out);
      for (double& v : out) v *= millivolts_per_volt;
    }
    return py::make_tuple(rhoa, ma);
  }
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(count));
  {
    py::gil_scoped_release nogil;
    const pelton_layers layers{p.m, p.tau, p.c};
    const std::span<std::complex<double>> z{out.mutable_data(), count};
    if (r.kind) complex_resistivity_curve(*r.kind, r.at, rd, td, layers, p.frequency, z);
    else complex_resistivity_at(r.positions, rd, td, layers, p.frequency, z);
  }
  return out;
}

py::object py_forward_ip(const py::object& rho_o, const py::object& thk_o, const std::string& array, const py::object& ab2,
                         const py::object& mn2, const py::object& a, const py::object& n,
                         const py::object& electrodes_xy, const py::object& chargeability, const py::object& m,
                         const py::object& tau, const py::object& c, const py::object& frequency) {
  const py::object rhoa = py_forward(rho_o, thk_o, array, ab2, mn2, a, n, electrodes_xy);
  if (chargeability.is_none() && m.is_none() && tau.is_none() && c.is_none() && frequency.is_none()) return rhoa;
  const model_args md = check_model(array_of<double>(rho_o, "rho"), array_of<double>(thk_o, "thk"), spacings_array());
  const polarisation_args p = polarisation_of(md.rho, chargeability, m, tau, c, frequency);
  return forward_polarised(readings_of(array, ab2, mn2, a, n, electrodes_xy), p, md, rhoa);
}

// |z| and the phase in mrad (-1000 arg z), by the library's IEEE operations:
// the two columns vescurve-forward prints for rhoa*.
py::tuple py_polar(const py::object& z_o) {
  const auto z = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>::ensure(z_o);
  if (!z) throw py::type_error("z must be complex numbers");
  py::array_t<double> mag(z.request().shape), phase(z.request().shape);
  for (py::ssize_t i = 0; i < z.size(); ++i) {
    mag.mutable_data()[i] = magnitude(z.data()[i]);
    phase.mutable_data()[i] = phase_mrad(z.data()[i]);
  }
  return py::make_tuple(mag, phase);
}

py::tuple py_jacobian(const py::object& rho, const py::object& thk, const std::string& array, const py::object& ab2_o,
                      const py::object& mn2, const py::object& a, const py::object& n,
                      const py::object& electrodes_xy) {
  const bool plain = ideal(array, mn2);
  const f32 ab2 = ab2_o.is_none() ? f32(spacings_array()) : array_of<float>(ab2_o, "ab2");
  const model_args m =
      check_model(array_of<double>(rho, "rho"), array_of<double>(thk, "thk"), plain ? ab2 : f32(spacings_array()));
  const std::size_t np = 2 * m.rho.size() - 1;
  if (!plain) {
    const auto at = general_positions(readings_of(array, ab2_o, mn2, a, n, electrodes_xy));
    const std::vector<double>&r = m.rho, &t = m.thk;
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
    appres_jacobian(ym10_filter, m.rho_f, m.thk_f, m.ab2, out, {j, m.ab2.size() * np});
  }
  return py::make_tuple(to_numpy(out), jac);
}

// A model of the batch at fault, named as NumPy indexes it: rho[1, 1], or
// rho[1] for one model given alone.
std::string batch_problem(const error& e, std::size_t k, bool one, std::span<const double> row) {
  if (!e.line) return earth_problem(e);
  const std::size_t at = e.line - 1;
  return e.field + "[" + (one ? "" : std::to_string(k) + ", ") + std::to_string(at) + "] (" + shortest(row[at]) + ") " +
         validate_value(row[at], e.field == "thk").failure().what;
}

py::object forward_batch(const f64& rho, const f64& thk, const std::string& array, const py::object& ab2_o,
                         const py::object& mn2, const py::object& a, const py::object& n,
                         const py::object& electrodes_xy, const py::object& threads_o, bool one) {
  const unsigned threads = threads_of(threads_o);
  const bool plain = ideal(array, mn2);
  if (rho.ndim() != 2 || thk.ndim() != 2)
    throw py::value_error("rho and thk must be two-dimensional, one model a row (or both one-dimensional: one model)");
  const auto count = static_cast<std::size_t>(rho.shape(0)), nl = static_cast<std::size_t>(rho.shape(1));
  if (static_cast<std::size_t>(thk.shape(0)) != count)
    throw py::value_error("rho has " + std::to_string(count) + " rows but thk " + std::to_string(thk.shape(0)));
  if (nl == 0) throw py::value_error("rho must hold at least the basement");
  if (static_cast<std::size_t>(thk.shape(1)) + 1 != nl)
    throw py::value_error("thk must have len(rho[0]) - 1 = " + counted(nl - 1, "column") + ", not " +
                          std::to_string(thk.shape(1)));
  const std::vector<double> rd = values(rho), td = values(thk);
  for (std::size_t k = 0; k < count; ++k)
    if (auto e = validate_earth(std::span(rd).subspan(k * nl, nl), std::span(td).subspan(k * (nl - 1), nl - 1)); !e)
      throw py::value_error(batch_problem(e.failure(), k, one, e.failure().field == "rho" ? std::span(rd).subspan(k * nl, nl)
                                                                                          : std::span(td).subspan(k * (nl - 1), nl - 1)));
  const std::vector<float> r(rd.begin(), rd.end()), t(td.begin(), td.end());
  if (!plain) {
    const auto at = general_positions(readings_of(array, ab2_o, mn2, a, n, electrodes_xy));
    std::vector<earth_model> models;
    for (std::size_t k = 0; k < count; ++k)
      models.push_back({std::span(rd).subspan(k * nl, nl), std::span(td).subspan(k * (nl - 1), nl - 1)});
    py::array_t<double> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(at.size())});
    // A chunk of models at a time, Ctrl-C heard between chunks; the same bits.
    double* o = out.mutable_data();
    for (std::size_t k = 0; k < count; k += chunk_models) {
      const std::size_t m = std::min(chunk_models, count - k);
      {
        py::gil_scoped_release nogil;
        apparent_resistivity_many(std::span(models).subspan(k, m), at, {o + k * at.size(), m * at.size()}, threads);
      }
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
    return out;
  }
  const std::vector<float> ab = vector_of(ab2_o.is_none() ? f32(spacings_array()) : array_of<float>(ab2_o, "ab2"), "ab2");
  require(ab, "ab2", false);
  std::vector<layered_model> models;
  for (std::size_t k = 0; k < count; ++k)
    models.push_back({std::span(r).subspan(k * nl, nl), std::span(t).subspan(k * (nl - 1), nl - 1)});
  py::array_t<float> out({static_cast<py::ssize_t>(count), static_cast<py::ssize_t>(ab.size())});
  float* o = out.mutable_data();
  for (std::size_t k = 0; k < count; k += chunk_models) {
    const std::size_t m = std::min(chunk_models, count - k);
    {
      py::gil_scoped_release nogil;
      appres_many(ym10_filter, std::span(models).subspan(k, m), ab, {o + k * ab.size(), m * ab.size()}, threads);
    }
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }
  return out;
}

py::object py_forward_many(const py::object& rho_o, const py::object& thk_o, const std::string& array,
                           const py::object& ab2_o, const py::object& mn2, const py::object& a, const py::object& n,
                           const py::object& electrodes_xy, const py::object& threads_o) {
  const f64 rho = array_of<double>(rho_o, "rho"), thk = array_of<double>(thk_o, "thk");
  if (rho.ndim() != 1 || thk.ndim() != 1) return forward_batch(rho, thk, array, ab2_o, mn2, a, n, electrodes_xy, threads_o, false);
  // One model: a batch of one, whose curve is one-dimensional as NumPy's
  // functions of one row give it.
  const auto row = [](const f64& x) { return f64(x).reshape({py::ssize_t{1}, static_cast<py::ssize_t>(x.size())}).cast<f64>(); };
  const py::object out = forward_batch(row(rho), row(thk), array, ab2_o, mn2, a, n, electrodes_xy, threads_o, true);
  return out.attr("reshape")(-1);
}

// The same members as vescurve-invert --json: its very text, read by Python.
py::dict result_dict(const inversion_result& r) {
  return py::module_::import("json").attr("loads")(to_json(r)).cast<py::dict>();
}

// (low, high) for a keyword, as two numbers.
std::pair<double, double> pair_of(py::handle v, const std::string& what) {
  if (!py::isinstance<py::sequence>(v) || py::isinstance<py::str>(v) || py::len(v) != 2)
    throw py::type_error(what + " must be (low, high)");
  const auto pair = v.cast<py::sequence>();
  return {number_of(pair[0], what + "[0]"), number_of(pair[1], what + "[1]")};
}

// A keyword of the option tables: the value read as the option's kind and
// checked by its table, refused in the tables' one wording (a ValueError
// naming the keyword); a value of the wrong type is a TypeError.  Counts
// are ints or NumPy integers, of any size.  None leaves an option that is
// unset by default unset; an option taken alone as a switch (equivalence)
// takes True for its default amount and False for none.
template <class Options>
void keyword(const option_entry<Options>& e, const py::handle& v, Options& o) {
  const std::string name(e.info.name);
  const std::string type = py::str(py::type::of(v).attr("__name__"));
  if (v.is_none() && !e.get(Options{}).given) return;
  option_value x;
  switch (e.info.kind) {
    case option_kind::count:
      if (py::isinstance<py::str>(v) && !e.info.zero_word.empty()) {
        if (v.cast<std::string>() == e.info.zero_word) x.count = 0;
      } else if (py::isinstance<py::bool_>(v) || !py::hasattr(v, "__index__") || py::isinstance<py::str>(v)) {
        throw py::type_error(name + " must be an int" +
                             (e.info.zero_word.empty() ? "" : " or '" + std::string(e.info.zero_word) + "'") + ", not " + type);
      } else {
        const py::object n = py::reinterpret_steal<py::object>(PyNumber_Index(v.ptr()));
        if (!n) throw py::error_already_set();
        const unsigned long long u = PyLong_AsUnsignedLongLong(n.ptr());
        if (PyErr_Occurred()) {
          PyErr_Clear();  // negative, or beyond 64 bits: out of every range
        } else {
          x.count = u;
        }
      }
      break;
    case option_kind::number:
      if (e.info.switch_too && py::isinstance<py::bool_>(v)) {
        if (!v.cast<bool>()) return;
        x.number = 0;
      } else {
        x.number = number_of(v, name);
      }
      break;
    case option_kind::flag: {
      if (e.info.automatic && v.is_none()) return;  // None: the data decide
      // As Python's truth takes it (None, 0 and 1 too), a str or a list refused.
      py::detail::make_caster<bool> flag;
      if (!flag.load(v, true)) throw py::type_error(name + " must be a bool, not " + type);
      x.flag = py::detail::cast_op<bool>(flag);
      break;
    }
    case option_kind::array: {
      if (!py::isinstance<py::str>(v)) throw py::type_error(name + " must be a str, not " + type);
      const auto a = array_named(v.cast<std::string>());
      if (!a) throw py::value_error(name + ": " + option_wording(e.info));
      x.array = *a;
      break;
    }
    case option_kind::range: {
      const auto p = pair_of(v, name);
      x.pair = {p.first, p.second};
      break;
    }
  }
  if (auto c = check_option(e.info, x, name); !c) throw py::value_error(c.failure().what);
  e.set(o, x);
}

// The keywords of a table that a call gave (**options), each read and
// checked by keyword() in the table's order; a keyword that is no option
// of the table Python takes is refused as Python refuses one.
template <class Options>
Options keywords(std::span<const option_entry<Options>> table, const char* function, const py::dict& given) {
  for (const auto& [k, v] : given) {
    const std::string name = py::str(k);
    const auto* e = option_named(table, name);
    if (!e || !(e->info.faces & face_python))
      throw py::type_error(std::string(function) + "() got an unexpected keyword argument '" + name + "'");
  }
  Options o;
  for (const auto& e : table) {
    const std::string name(e.info.name);
    if (given.contains(name)) keyword(e, given[py::str(name)], o);
  }
  return o;
}

// An option's value as a Python keyword takes it: the default shown in a
// signature.
py::object python_value(const option_info& s, const option_value& v) {
  if (!v.given) return py::none();
  switch (s.kind) {
    case option_kind::count:
      if (*v.count == 0 && !s.zero_word.empty()) return py::str(std::string(s.zero_word));
      return py::int_(static_cast<unsigned long long>(*v.count));
    case option_kind::number: return py::float_(v.number);
    case option_kind::flag: return py::bool_(v.flag);
    case option_kind::array: return py::str(array_name(v.array));
    case option_kind::range: return py::make_tuple(v.pair.low, v.pair.high);
  }
  return py::none();
}

// The tables as OPTIONS gives them: each entry of option_tables_json(), and
// "value", its default as Python's keyword takes it.
template <class Options>
void add_values(const py::list& entries, std::span<const option_entry<Options>> table) {
  for (const py::handle entry : entries) {
    const auto* e = option_named(table, entry["name"].cast<std::string>());
    entry[py::str("value")] = python_value(e->info, e->get(Options{}));
  }
}

py::dict option_tables() {
  const py::dict d = py::module_::import("json").attr("loads")(option_tables_json());
  add_values(d["invert"], invert_option_table());
  add_values(d["sample"], sample_option_table());
  add_values(d["profile"], profile_option_table());
  return d;
}

// The results' states for pickle and copy: each record a dict of its
// fields by name, one list of them serving to write and to read, so that a
// state outlives any one build's layout.
template <class R, class T>
concept record_of = std::same_as<std::remove_const_t<R>, T>;

template <record_of<interval> R, class F>
void fields(R& x, F&& f) { f("low", x.low), f("high", x.high); }
template <record_of<layer_estimate> R, class F>
void fields(R& x, F&& f) {
  f("rho", x.rho), f("rho_i", x.rho_i), f("thk", x.thk), f("thk_i", x.thk_i), f("depth", x.depth), f("depth_i", x.depth_i);
  f("s", x.s), f("t", x.t), f("s_i", x.s_i), f("t_i", x.t_i), f("fixed_rho", x.fixed_rho), f("fixed_thk", x.fixed_thk);
  f("rho_limits", x.rho_limits), f("thk_limits", x.thk_limits);
}
template <record_of<segment_shift_estimate> R, class F>
void fields(R& x, F&& f) {
  f("mn2", x.mn2), f("factor", x.factor), f("factor_i", x.factor_i), f("readings", x.readings);
  f("factor_limits", x.factor_limits);
}
template <record_of<candidate> R, class F>
void fields(R& x, F&& f) { f("layers", x.layers), f("chi2", x.chi2), f("bic", x.bic), f("fitted", x.fitted); }
template <record_of<equivalence_range> R, class F>
void fields(R& x, F&& f) {
  f("name", x.name), f("value", x.value), f("range", x.range), f("open_low", x.open_low), f("open_high", x.open_high);
  f("sampled", x.sampled);
}
template <record_of<depth_of_investigation> R, class F>
void fields(R& x, F&& f) { f("likely", x.likely), f("possible", x.possible); }
template <record_of<equivalence_check> R, class F>
void fields(R& x, F&& f) {
  f("run", x.run), f("reason", x.reason), f("models", x.models), f("best_chi2", x.best_chi2), f("deeper", x.deeper);
}
template <record_of<inversion_result> R, class F>
void fields(R& x, F&& f) {
  f("layers", x.layers), f("rho", x.rho), f("thk", x.thk), f("chi2", x.chi2), f("n", x.n), f("rms_percent", x.rms_percent);
  f("iterations", x.iterations), f("converged", x.converged), f("reason", x.reason), f("starts", x.starts);
  f("candidates", x.candidates), f("lambda", x.lambda), f("array", x.array), f("general", x.general), f("shifts", x.shifts);
  f("noise_scale", x.noise_scale), f("intervals_scaled", x.intervals_scaled), f("notes", x.notes), f("at_limit", x.at_limit), f("response", x.response), f("covariance", x.covariance);
  f("equivalence_dchi2", x.equivalence_dchi2), f("equivalence", x.equivalence);
  f("equivalence_sampled", x.equivalence_sampled), f("doi", x.doi);
}
// invert()'s outcome for readings with chargeability: the joint fit's
// layered result, as Result, and the chargeability beside it.
struct joint_fit : inversion_result {
  std::vector<double> chargeability;
  std::vector<interval> chargeability_interval;
  double chi2_rhoa = 0, chi2_ip = 0;
  std::vector<double> ma_response;
  std::vector<char> chargeability_fixed, chargeability_at_limit;  // as joint_result's, for its JSON and report
  std::vector<interval> chargeability_limits;
  std::vector<equivalence_range> chargeability_range;
  double chargeability_lambda = 0;  // the smooth model's
  bool chargeability_target_reached = false;
};
joint_result as_joint(const joint_fit& j) {
  return {j, j.chargeability, j.chargeability_interval, j.chi2_rhoa, j.chi2_ip, j.ma_response,
          j.chargeability_fixed, j.chargeability_at_limit, j.chargeability_limits, j.chargeability_range,
          j.chargeability_lambda, j.chargeability_target_reached};
}
template <record_of<joint_fit> R, class F>
void fields(R& x, F&& f) {
  f("fit", static_cast<std::conditional_t<std::is_const_v<R>, const inversion_result&, inversion_result&>>(x));
  f("chargeability", x.chargeability), f("chargeability_interval", x.chargeability_interval);
  f("chi2_rhoa", x.chi2_rhoa), f("chi2_ip", x.chi2_ip), f("ma_response", x.ma_response);
  f("chargeability_lambda", x.chargeability_lambda), f("chargeability_target_reached", x.chargeability_target_reached);
}
// invert()'s outcome for readings with a phase: the phase fit's layered
// result, as Result, and each layer's Pelton m, tau and c beside it.
struct phase_fit_py : inversion_result {
  std::vector<double> chargeability;
  std::vector<interval> chargeability_interval;
  std::vector<double> tau, c;
  double frequency = 0, chi2_rhoa = 0, chi2_ip = 0;
  std::vector<double> phase_response;
};
phase_result as_phase(const phase_fit_py& j) {
  return {j, j.chargeability, j.chargeability_interval, j.tau, j.c, j.frequency, j.chi2_rhoa, j.chi2_ip, j.phase_response};
}
template <record_of<phase_fit_py> R, class F>
void fields(R& x, F&& f) {
  f("fit", static_cast<std::conditional_t<std::is_const_v<R>, const inversion_result&, inversion_result&>>(x));
  f("chargeability", x.chargeability), f("chargeability_interval", x.chargeability_interval), f("tau", x.tau), f("c", x.c);
  f("frequency", x.frequency), f("chi2_rhoa", x.chi2_rhoa), f("chi2_ip", x.chi2_ip), f("phase_response", x.phase_response);
}
template <record_of<posterior_sample> R, class F>
void fields(R& x, F&& f) {
  f("chain", x.chain), f("rho", x.rho), f("depth", x.depth), f("chi2", x.chi2), f("noise", x.noise), f("shifts", x.shifts);
}
template <record_of<posterior> R, class F>
void fields(R& x, F&& f) {
  f("options", x.options), f("rho_range", x.rho_range), f("depth_range", x.depth_range), f("n", x.n), f("kept", x.kept);
  f("curves", x.curves), f("layer_probability", x.layer_probability), f("depth", x.depth), f("q05", x.q05);
  f("q16", x.q16), f("q50", x.q50), f("q84", x.q84), f("q95", x.q95), f("interface_probability", x.interface_probability);
  f("acceptance", x.acceptance), f("rhat", x.rhat), f("ess", x.ess), f("noise_68", x.noise_68);
  f("noise_median", x.noise_median), f("best", x.best), f("ensemble", x.ensemble), f("cut_short", x.cut_short);
  f("converged", x.converged), f("steps", x.steps), f("thin", x.thin), f("warnings", x.warnings);
}
template <record_of<station_result> R, class F>
void fields(R& x, F&& f) {
  f("name", x.name), f("x", x.x), f("y", x.y), f("elevation", x.elevation), f("has_y", x.has_y);
  f("investigation", x.investigation), f("fit", x.fit);
}
template <record_of<profile_result> R, class F>
void fields(R& x, F&& f) {
  f("stations", x.stations), f("layers", x.layers), f("lateral", x.lateral), f("smooth", x.smooth);
  f("roughness_weight", x.roughness_weight), f("chi2", x.chi2), f("constraint_chi2", x.constraint_chi2), f("n", x.n);
  f("iterations", x.iterations), f("converged", x.converged), f("reason", x.reason);
}

template <record_of<triangulation> R, class F>
void fields(R& x, F&& f) { f("triangles", x.triangles), f("edges", x.edges); }
template <record_of<area_result> R, class F>
void fields(R& x, F&& f) { f("fit", x.fit), f("mesh", x.mesh); }
// invert_profile()'s outcome for a survey with chargeability: the joint
// profile's stations, as ProfileResult, and each station's chargeability.
struct joint_profile_fit : profile_result {
  std::vector<station_chargeability> charge;
  double chi2_rhoa = 0, chi2_ip = 0;
};
joint_profile_result as_joint(const joint_profile_fit& j) { return {j, j.charge, j.chi2_rhoa, j.chi2_ip}; }
template <record_of<station_chargeability> R, class F>
void fields(R& x, F&& f) {
  f("chargeability", x.chargeability), f("chargeability_interval", x.chargeability_interval);
  f("chi2_rhoa", x.chi2_rhoa), f("chi2_ip", x.chi2_ip), f("ma_response", x.ma_response);
}
template <record_of<joint_profile_fit> R, class F>
void fields(R& x, F&& f) {
  f("fit", static_cast<std::conditional_t<std::is_const_v<R>, const profile_result&, profile_result&>>(x));
  f("charge", x.charge), f("chi2_rhoa", x.chi2_rhoa), f("chi2_ip", x.chi2_ip);
}

template <record_of<point> R, class F>
void fields(R& x, F&& f) { f("x", x.x), f("y", x.y), f("z", x.z); }
template <record_of<line_reading> R, class F>
void fields(R& x, F&& f) {
  f("a", x.a), f("b", x.b), f("m", x.m), f("n", x.n), f("resistance", x.resistance), f("rhoa", x.rhoa);
  f("ip", x.ip), f("error", x.error), f("line", x.line);
}
template <record_of<line_metadata> R, class F>
void fields(R& x, F&& f) {
  f("format", x.format), f("title", x.title), f("spacing", x.spacing), f("array", x.array), f("units", x.units);
  f("ip", x.ip), f("remote_b", x.remote_b), f("remote_n", x.remote_n);
}
template <record_of<line_data> R, class F>
void fields(R& x, F&& f) { f("meta", x.meta), f("electrodes", x.electrodes), f("readings", x.readings); }

// A multi-electrode line file read into the library's record, with the
// path its refusals name.
struct py_line {
  line_data d;
  std::string path;
};
template <record_of<py_line> R, class F>
void fields(R& x, F&& f) { f("line", x.d), f("path", x.path); }
// A restored line's readings name its electrodes.
bool consistent(const py_line& l) {
  const std::size_t e = l.d.electrodes.size();
  for (const auto& r : l.d.readings)
    if (r.a >= e || r.m >= e || (r.b && *r.b >= e) || (r.n && *r.n >= e)) return false;
  return true;
}

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

struct not_a_state {};  // a state that is none of ours: ValueError, naming the class

template <class T>
py::object state_of(const T& v) {
  if constexpr (std::is_same_v<T, array_kind>) {
    return py::str(array_name(v));
  } else if constexpr (std::is_same_v<T, ip_unit>) {
    return py::str(ip_unit_name(v));
  } else if constexpr (is_optional<T>::value) {
    return v ? state_of(*v) : py::none();
  } else if constexpr (is_vector<T>::value) {
    py::list l;
    for (const auto& x : v) l.append(state_of(x));
    return l;
  } else if constexpr (std::is_same_v<T, std::pair<std::string, double>>) {
    return py::make_tuple(v.first, v.second);
  } else if constexpr (std::is_same_v<T, sample_options>) {
    // The sampler's table by name, each value as its keyword takes it, and
    // the members no face sets; not the progress callback.
    py::dict d;
    for (const auto& e : sample_option_table()) d[py::str(std::string(e.info.name))] = python_value(e.info, e.get(v));
    d["thin"] = v.thin;
    d["threads"] = v.threads;
    return d;
  } else if constexpr (requires { fields(v, [](const char*, const auto&) {}); }) {
    py::dict d;
    fields(v, [&d](const char* name, const auto& x) { d[name] = state_of(x); });
    return d;
  } else {
    return py::cast(v);
  }
}

template <class T>
void restore(const py::handle& h, T& v) {
  if constexpr (std::is_same_v<T, array_kind>) {
    const auto a = py::isinstance<py::str>(h) ? array_named(h.cast<std::string>()) : std::nullopt;
    if (!a) throw not_a_state{};
    v = *a;
  } else if constexpr (std::is_same_v<T, ip_unit>) {
    if (!py::isinstance<py::str>(h)) throw not_a_state{};
    const std::string name = h.cast<std::string>();
    for (const ip_unit u : {ip_unit::none, ip_unit::mv_per_v, ip_unit::ms, ip_unit::mrad})
      if (name == ip_unit_name(u)) {
        v = u;
        return;
      }
    throw not_a_state{};
  } else if constexpr (is_optional<T>::value) {
    if (h.is_none()) v.reset();
    else restore(h, v.emplace());
  } else if constexpr (is_vector<T>::value) {
    if (!py::isinstance<py::list>(h)) throw not_a_state{};
    v.resize(py::len(h));
    for (std::size_t i = 0; i < v.size(); ++i) restore(h.cast<py::list>()[i], v[i]);
  } else if constexpr (std::is_same_v<T, std::pair<std::string, double>>) {
    if (!py::isinstance<py::tuple>(h) || py::len(h) != 2) throw not_a_state{};
    restore(h.cast<py::tuple>()[0], v.first);
    restore(h.cast<py::tuple>()[1], v.second);
  } else if constexpr (std::is_same_v<T, sample_options>) {
    const auto table = sample_option_table();
    if (!py::isinstance<py::dict>(h) || py::len(h) != table.size() + 2) throw not_a_state{};
    const auto d = h.cast<py::dict>();
    for (const char* name : {"thin", "threads"})
      if (!d.contains(name)) throw not_a_state{};
    restore(d["thin"], v.thin);
    restore(d["threads"], v.threads);
    for (const auto& e : table) {
      const py::str name(std::string(e.info.name));
      if (!d.contains(name)) throw not_a_state{};
      try {
        keyword(e, d[name], v);
      } catch (const py::builtin_exception&) {
        throw not_a_state{};
      } catch (const py::error_already_set&) {
        throw not_a_state{};
      }
    }
  } else if constexpr (requires { fields(v, [](const char*, auto&) {}); }) {
    if (!py::isinstance<py::dict>(h)) throw not_a_state{};
    const auto d = h.cast<py::dict>();
    if (py::len(d) != [&v] { std::size_t k = 0; fields(v, [&k](const char*, auto&) { ++k; }); return k; }())
      throw not_a_state{};
    fields(v, [&d](const char* name, auto& x) {
      if (!d.contains(name)) throw not_a_state{};
      restore(d[name], x);
    });
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!py::isinstance<py::bool_>(h)) throw not_a_state{};
    v = h.cast<bool>();
  } else {
    try {
      v = h.cast<T>();
    } catch (const py::cast_error&) {
      throw not_a_state{};
    }
  }
}

// Each layer's chargeability of a joint fit, and its 68% interval, in mV/V.
template <class R>
py::array_t<double> chargeability_in_mv(const R& r) {
  std::vector<double> mv;
  for (const double v : r.chargeability) mv.push_back(millivolts_per_volt * v);
  py::array_t<double> a(static_cast<py::ssize_t>(mv.size()));
  std::copy(mv.begin(), mv.end(), a.mutable_data());
  return a;
}
template <class R>
py::list chargeability_interval_in_mv(const R& r) {
  py::list l;
  for (const auto& i : r.chargeability_interval) l.append(py::make_tuple(millivolts_per_volt * i.low, millivolts_per_volt * i.high));
  return l;
}

// A result class that pickles (every protocol: __reduce_ex__ gives pickle
// the class and the state, never a raw object to reconstruct) and copies.
template <class T, class... Base>
py::class_<T, Base...> picklable(py::class_<T, Base...> c) {
  const std::string name = py::str(c.attr("__name__"));
  c.def("__copy__", [](const T& r) { return r; })
      .def("__deepcopy__", [](const T& r, const py::dict&) { return r; }, py::arg("memo"))
      .def(py::pickle([](const T& r) { return state_of(r); },
                      [name](const py::object& state) {
                        T r;
                        try {
                          restore(state, r);
                          if constexpr (requires { consistent(r); })
                            if (!consistent(r)) throw not_a_state{};
                        } catch (const not_a_state&) {
                          throw py::value_error("not the state of a vescurve." + name);
                        }
                        return r;
                      }))
      .def("__reduce_ex__", [](const py::object& self, int) {
        return py::make_tuple(py::module_::import("copyreg").attr("__newobj__"), py::make_tuple(py::type::of(self)),
                              self.attr("__getstate__")());
      });
  return c;
}


// What a long call of the libraries hears from Python: the progress
// callback's exception, or Ctrl-C's, kept (under the GIL) until the work
// returns; once either is raised the work is told to stop.
struct python_hooks {
  std::optional<py::error_already_set> raised;
  std::atomic<bool> stop{false};
  std::thread::id caller = std::this_thread::get_id();  // where Python hears signals
  std::chrono::steady_clock::time_point next{};        // the caller's next look, no sooner
};

// A progress callback for the libraries: it runs with the GIL; what it
// raises is kept in the hooks, later calls are skipped.
std::function<void(double)> progress_hook(const py::object& progress, python_hooks& h) {
  if (progress.is_none()) return nullptr;
  if (!PyCallable_Check(progress.ptr())) throw py::type_error("progress must be callable with the fraction done, or None");
  return [&progress, &h](double done) {
    py::gil_scoped_acquire gil;
    if (h.raised) return;
    try {
      progress(done);
      if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    } catch (py::error_already_set& e) {
      h.raised.emplace(std::move(e));
      h.stop = true;
    }
  };
}

// The libraries' cancellation hook: on the calling thread, at most every
// 20 ms, the GIL taken for a look at the signals (Ctrl-C's handler raises
// KeyboardInterrupt there); on the work's other threads, the answer so far.
std::function<bool()> cancel_hook(python_hooks& h) {
  return [&h] {
    if (h.stop) return true;
    if (std::this_thread::get_id() != h.caller) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < h.next) return false;
    h.next = now + std::chrono::milliseconds(20);
    py::gil_scoped_acquire gil;
    if (!h.raised && PyErr_CheckSignals() != 0) {
      h.raised.emplace();
      h.stop = true;
    }
    return h.stop.load();
  };
}

// Work of the libraries with the GIL released, a progress callback and
// Ctrl-C heard: what the callback or the signal raised is raised, a refusal
// is a ValueError naming its keyword.
template <class Options, class Run>
auto released(Options& o, const py::object& progress, Run run) {
  python_hooks h;
  o.progress = progress_hook(progress, h);
  o.cancelled = cancel_hook(h);
  std::optional<decltype(run(o))> r;
  {
    py::gil_scoped_release nogil;
    r.emplace(run(o));
  }
  o.progress = nullptr;
  o.cancelled = nullptr;
  if (h.raised) throw std::move(*h.raised);
  if (!*r && r->failure().kind == fault_kind::cancelled) {
    PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
  if (!*r) throw py::value_error(keyword_of(r->failure()) + r->failure().what);
  return std::move(*r).value();
}

// The readings of invert() and sample(): spacings, values, errors (one or
// one each) and MN/2 or n (one or one each).
// The library's warnings of careless input, as Python warns: a UserWarning
// each, pointing at the caller's line; the program's option in a remedy
// left out.
void warn(const std::vector<std::string>& warnings) {
  for (std::string w : warnings) {
    if (const auto at = w.find(" (--"); at != std::string::npos) w.erase(at);
    if (PyErr_WarnEx(PyExc_UserWarning, w.c_str(), 2) != 0) throw py::error_already_set();
  }
}

std::vector<reading> sounding_of(const py::object& ab2_o, const py::object& rhoa_o, const py::object& error,
                                 const py::object& mn2, const py::object& n_keyword, array_kind kind,
                                 const py::object& electrodes_xy = py::none()) {
  const bool placed = !electrodes_xy.is_none();
  if (placed && !ab2_o.is_none()) throw py::value_error("give ab2 or electrodes, not both");
  if (placed && !(mn2.is_none() && n_keyword.is_none()))
    throw py::value_error("electrodes place each reading: leave out mn2 and n");
  if (!mn2.is_none() && !n_keyword.is_none()) throw py::value_error("give mn2 or n, not both");
  // The array's own keyword for its second spacing, and no other.
  const std::string array = "array '" + std::string(array_name(kind)) + "' takes ";
  if (!takes_second(kind) && !(mn2.is_none() && n_keyword.is_none()))
    throw py::value_error(array + "neither mn2 nor n");
  if (kind == array_kind::schlumberger && !n_keyword.is_none()) throw py::value_error(array + "mn2, not n");
  if (kind != array_kind::schlumberger && !mn2.is_none()) throw py::value_error(array + "n, not mn2");
  const f64 rhoa = array_of<double>(rhoa_o, "rhoa");
  // Readings by their own electrodes: xA, xB, xM, xN along the line (B or N
  // remote: inf), each placed by them, its reach as its spacing.
  std::vector<electrodes> at;
  if (placed) {
    const f64 e = array_of<double>(electrodes_xy, "electrodes");
    if (e.ndim() != 2 || e.shape(1) != 4) throw py::value_error("electrodes must have shape (n, 4): xA, xB, xM, xN");
    if (rhoa.ndim() != 1 || rhoa.size() != e.shape(0))
      throw py::value_error("rhoa must be one-dimensional, one value per row of electrodes");
    const auto u = e.unchecked<2>();
    for (py::ssize_t i = 0; i < e.shape(0); ++i) {
      const electrodes x{u(i, 0), u(i, 1), u(i, 2), u(i, 3)};
      if (auto v = validate(x); !v) throw py::value_error("electrodes row " + std::to_string(i) + ": " + v.failure().what);
      at.push_back(x);
    }
  }
  const f64 ab2 = placed ? rhoa : array_of<double>(ab2_o, "ab2");
  const py::object& second_o = mn2.is_none() ? n_keyword : mn2;
  if (ab2.ndim() != 1 || rhoa.ndim() != 1 || ab2.size() != rhoa.size())
    throw py::value_error("ab2 and rhoa must be one-dimensional and of one length");
  const auto n = static_cast<std::size_t>(rhoa.size());
  std::vector<double> err;
  const bool scalar_error = py::isinstance<py::float_>(error) || py::isinstance<py::int_>(error) ||
                            (py::hasattr(error, "ndim") && py::int_(error.attr("ndim")).cast<int>() == 0);
  if (scalar_error) {
    err = {number_of(error, "error")};
  } else {
    const f64 e = error.cast<f64>();
    if (e.ndim() != 1 || !serves(static_cast<std::size_t>(e.size()), n))
      throw py::value_error("error must be a number or one per reading");
    err = values(e);
  }
  std::vector<double> second{0};
  if (!second_o.is_none()) {
    const f64 sv = second_o.cast<f64>();
    if (sv.ndim() > 1 || !serves(static_cast<std::size_t>(sv.size()), n))
      throw py::value_error(std::string(mn2.is_none() ? "n" : "mn2") + " must be one number or one per reading");
    second = values(sv);
  }
  std::vector<reading> data;
  const std::vector<double> spacing = values(ab2), value = values(rhoa);
  for (std::size_t i = 0; i < n; ++i) {
    if (placed) data.push_back({electrodes_reach(at[i]), value[i], value_for(err, i), 0, 0, 0, at[i]});
    else data.push_back({spacing[i], value[i], value_for(err, i), value_for(second, i)});
  }
  warn(data_warnings(data_file{data, {}, {}}, kind));
  return data;
}

// The readings' apparent chargeability (mV/V, as a data file's ma column)
// and its absolute error (mV/V, one or one each; default 1 mV/V), into
// fractions, checked as the data file's are.
void chargeability_of(std::vector<reading>& data, const py::object& ma_o, const py::object& error_o) {
  const std::vector<double> ma = doubles(ma_o, "ma");
  if (ma.size() != data.size()) throw py::value_error("ma must have one value per reading");
  const std::vector<double> err =
      error_o.is_none() ? std::vector<double>{millivolts_per_volt * default_ip_error} : doubles(error_o, "ma_error");
  if (!serves(err.size(), data.size())) throw py::value_error("ma_error must be a number or one per reading");
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double m = ma[i] / millivolts_per_volt, e = value_for(err, i) / millivolts_per_volt;
    if (!(std::fabs(m) < 1))
      throw py::value_error("ma[" + std::to_string(i) + "] (" + shortest(ma[i]) + ") must lie above -1000 and below 1000 mV/V");
    if (!(e > 0) || !std::isfinite(e))
      throw py::value_error("ma_error (" + shortest(value_for(err, i)) + ") must be positive and finite");
    data[i].ma = m, data[i].ma_error = e;
  }
}

py::object py_invert(const py::object& ab2, const py::object& rhoa, const py::object& error, const py::object& fix,
                     const py::object& bounds, const py::object& start, const py::object& mn2,
                     const py::object& n_keyword, const py::object& electrodes_xy, const py::object& ma,
                     const py::object& ma_error, const py::object& phase, const py::object& phase_error,
                     const py::object& frequency, const py::object& tau, const py::object& c,
                     const py::object& progress, const py::kwargs& options) {
  invert_options o = keywords(invert_option_table(), "invert", options);
  if (o.smooth && o.layers != 0) throw py::value_error("smooth=True chooses its own layers; leave out layers");
  if (ma.is_none() && !ma_error.is_none()) throw py::value_error("ma_error needs ma, the apparent chargeability");
  auto data = sounding_of(ab2, rhoa, error, mn2, n_keyword, o.array, electrodes_xy);
  if (auto e = array_for_readings(data, o.array, options.contains("array")); !e)
    throw py::value_error(e.failure().field + ": " + e.failure().what);
  if (!ma.is_none()) chargeability_of(data, ma, ma_error);
  const auto as_dict = [](const py::object& d, const char* keyword) {
    if (d.is_none()) return py::dict();
    if (!py::isinstance<py::dict>(d)) throw py::type_error(std::string(keyword) + " must be a dict of parameter names");
    return d.cast<py::dict>();
  };
  for (const auto& [k, value] : as_dict(fix, "fix")) {
    const std::string name = name_of(k, "fix");
    o.constraints.push_back({name, {number_of(value, "fix['" + name + "']"), {}, {}, {}}});
  }
  for (const auto& [k, value] : as_dict(bounds, "bounds")) {
    const std::string name = name_of(k, "bounds");
    const auto bound = pair_of(value, "bounds['" + name + "']");
    o.constraints.push_back({name, {{}, bound.first, bound.second, {}}});
  }
  for (const auto& [k, value] : as_dict(start, "start")) {
    const std::string name = name_of(k, "start");
    o.constraints.push_back({name, {{}, {}, {}, number_of(value, "start['" + name + "']")}});
  }
  if (phase.is_none() && !(phase_error.is_none() && frequency.is_none() && tau.is_none() && c.is_none()))
    throw py::value_error("phase_error, frequency, tau and c go with phase, the phase of each reading in mrad");
  if (!phase.is_none()) {
    if (!ma.is_none()) throw py::value_error("ma and phase are induced polarisation in time and in frequency: give one");
    if (frequency.is_none() || tau.is_none() || c.is_none())
      throw py::value_error("phase is fitted at a frequency, each layer's Pelton m at the tau and c given: give frequency, tau and c");
    phase_readings p;
    p.phase = doubles(phase, "phase");
    if (!phase_error.is_none()) {
      const std::vector<double> e = doubles(phase_error, "phase_error");
      if (e.size() == 1) p.fallback_error = e[0];
      else p.phase_error = e;
    }
    p.frequency = number_of(frequency, "frequency");
    p.tau = doubles(tau, "tau"), p.c = doubles(c, "c");
    // A fault of tau, c, the frequency or the phases names its keyword.
    phase_result j = released(o, progress, [&data, &p](const invert_options& x) -> expected<phase_result> {
      auto r = invert_with_phase(data, p, x);
      if (r || r.failure().kind != fault_kind::value) return r;
      vescurve::error e = r.failure();
      e.what = e.field + ": " + e.what;
      return e;
    });
    phase_fit_py f;
    static_cast<inversion_result&>(f) = std::move(j.fit);
    f.chargeability = std::move(j.chargeability), f.chargeability_interval = std::move(j.chargeability_interval);
    f.tau = std::move(j.tau), f.c = std::move(j.c), f.frequency = j.frequency;
    f.chi2_rhoa = j.chi2_rhoa, f.chi2_ip = j.chi2_ip, f.phase_response = std::move(j.phase_response);
    return py::cast(std::move(f));
  }
  if (!ma.is_none()) {
    joint_result j =
        released(o, progress, [&data](const invert_options& x) { return invert_with_chargeability(data, x); });
    joint_fit f;
    static_cast<inversion_result&>(f) = std::move(j.fit);
    f.chargeability = std::move(j.chargeability), f.chargeability_interval = std::move(j.chargeability_interval);
    f.chi2_rhoa = j.chi2_rhoa, f.chi2_ip = j.chi2_ip, f.ma_response = std::move(j.ma_response);
    f.chargeability_fixed = std::move(j.chargeability_fixed), f.chargeability_at_limit = std::move(j.chargeability_at_limit);
    f.chargeability_limits = std::move(j.chargeability_limits), f.chargeability_range = std::move(j.chargeability_range);
    f.chargeability_lambda = j.chargeability_lambda, f.chargeability_target_reached = j.chargeability_target_reached;
    return py::cast(std::move(f));
  }
  return py::cast(released(o, progress, [&data](const invert_options& x) { return invert(data, x); }));
}

posterior py_sample(const py::object& ab2, const py::object& rhoa, const py::object& error, const py::object& mn2,
                    const py::object& n_keyword, const py::object& threads, const py::object& progress,
                    const py::kwargs& options) {
  sample_options o = keywords(sample_option_table(), "sample", options);
  o.threads = threads_of(threads);
  // Errors of each reading are the data's own; one for all is a fallback.
  o.errors_given = !(py::isinstance<py::float_>(error) || py::isinstance<py::int_>(error) ||
                     (py::hasattr(error, "ndim") && py::int_(error.attr("ndim")).cast<int>() == 0));
  const auto data = sounding_of(ab2, rhoa, error, mn2, n_keyword, o.array);
  return released(o, progress, [&data](const sample_options& x) { return sample(data, x); });
}

py::array_t<double> numbers(const std::vector<double>& v) {
  py::array_t<double> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

py::dict named(const std::vector<std::pair<std::string, double>>& v) {
  py::dict d;
  for (const auto& [k, x] : v) d[py::str(k)] = x;
  return d;
}

// The kept samples as arrays, one row a sample; rho and depth padded with NaN.
py::dict ensemble_arrays(const posterior& p) {
  const auto n = static_cast<py::ssize_t>(p.ensemble.size());
  const auto k = static_cast<py::ssize_t>(p.options.max_layers);
  py::array_t<int> chain(n), layers(n);
  py::array_t<double> chi2(n), noise(n), rho({n, k}), depth({n, std::max<py::ssize_t>(k - 1, 0)});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::fill(rho.mutable_data(), rho.mutable_data() + rho.size(), nan);
  std::fill(depth.mutable_data(), depth.mutable_data() + depth.size(), nan);
  for (py::ssize_t i = 0; i < n; ++i) {
    const posterior_sample& x = p.ensemble[static_cast<std::size_t>(i)];
    chain.mutable_data()[i] = x.chain;
    layers.mutable_data()[i] = static_cast<int>(x.rho.size());
    chi2.mutable_data()[i] = x.chi2;
    noise.mutable_data()[i] = x.noise;
    std::copy(x.rho.begin(), x.rho.end(), rho.mutable_data() + i * k);
    std::copy(x.depth.begin(), x.depth.end(), depth.mutable_data() + i * (k - 1));
  }
  py::dict d;
  d["chain"] = chain;
  d["layers"] = layers;
  d["chi2"] = chi2;
  d["noise"] = noise;
  d["rho"] = rho;
  d["depth"] = depth;
  return d;
}

// A path as Python's open() takes it: str or os.PathLike, never with a NUL.
std::string path_of(const py::object& o) {
  const py::object p = py::module_::import("os").attr("fspath")(o);
  if (!py::isinstance<py::str>(p)) throw py::type_error("path must be a str or an os.PathLike of str");
  std::string s = p.cast<std::string>();
  if (s.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
  return s;
}

// The system's refusal as Python's own OSError subclass (FileNotFoundError,
// IsADirectoryError, ...), naming the file.
[[noreturn]] void raise_os_error(int number, const std::string& path) {
  errno = number;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

// A file read whole with the GIL released (a pipe's writer may be a thread
// of this interpreter).
expected<std::string> read_released(const std::string& path, std::size_t limit) {
  py::gil_scoped_release nogil;
  return read_file(path, limit);
}

py::array_t<double> py_simulate(const py::object& rho, const py::object& thk, const py::object& noise_o,
                                const py::object& seed, const std::string& array, const py::object& ab2,
                                const py::object& mn2, const py::object& a, const py::object& n) {
  // The relative errors the readers take, or none at all.
  const double noise = number_of(noise_o, "noise");
  if (!(noise == 0 || (noise >= min_error && noise <= max_error)))
    throw py::value_error("noise: the relative error (sigma of ln rhoa) must be 0 or from " + shortest(min_error) +
                          " to " + shortest(max_error) + ", as a data file's errors");
  const f64 clean = py_forward(rho, thk, array, ab2, mn2, a, n, py::none()).cast<f64>();
  const py::object rng = py::module_::import("numpy.random").attr("default_rng")(seed);
  const f64 z = rng.attr("standard_normal")(clean.size()).cast<f64>();
  py::array_t<double> out(clean.size());
  const std::vector<double> c = values(clean), g = values(z);
  for (std::size_t i = 0; i < c.size(); ++i) out.mutable_data()[i] = c[i] * std::exp(noise * g[i]);
  return out;
}

// A survey from a path (the survey file or a line file, as vescurve-invert
// --profile reads it) or from columns: a mapping with "station", "x", "ab2" and "rhoa", and
// optionally "err", "mn2", "y" and "elevation", one value a reading (a
// pandas DataFrame is one).
survey survey_of(const py::object& source, double error, array_kind kind, std::size_t min_readings = 1) {
  if (py::isinstance<py::str>(source) || py::hasattr(source, "__fspath__")) {
    const std::string path = path_of(source);
    // Read once (a pipe or a FIFO gives its text once), the GIL released:
    // the writer may be a thread of this interpreter.
    std::optional<expected<survey>> sv;
    {
      py::gil_scoped_release nogil;
      sv.emplace(read_survey(path, error, kind, min_readings));
    }
    if (!*sv) {
      const vescurve::error& e = sv->failure();
      if (e.system && e.system != EFBIG && e.line == 0) raise_os_error(e.system, path);
      throw py::value_error(e.what);
    }
    return std::move(**sv);
  }
  if (!py::hasattr(source, "__getitem__") || !py::hasattr(source, "keys"))
    throw py::type_error("survey must be a path or a mapping of columns (station, x, ab2, rhoa, ...)");
  const auto has = [&](const char* k) { return source.attr("__contains__")(k).cast<bool>(); };
  for (const char* k : {"station", "x", "ab2", "rhoa"})
    if (!has(k)) throw py::value_error(std::string("survey: no column ") + k);
  survey_columns c;
  for (const py::handle name : py::list(py::module_::import("builtins").attr("list")(source["station"])))
    c.station.push_back(py::str(name).cast<std::string>());
  const auto column = [&](const char* k) -> std::optional<std::vector<double>> {
    if (!has(k)) return std::nullopt;
    const f64 a = f64::ensure(py::module_::import("numpy").attr("asarray")(source[k], "float64"));
    if (!a || a.ndim() != 1) throw py::value_error(std::string("survey: column ") + k + " must be one-dimensional");
    return values(a);
  };
  c.x = *column("x");
  c.ab2 = *column("ab2");
  c.rhoa = *column("rhoa");
  c.err = column("err");
  c.mn2 = column("mn2");
  c.y = column("y");
  c.elevation = column("elevation");
  c.ma = column("ma");
  c.ma_err = column("ma_err");
  auto sv = survey_from_columns(c, error, kind);
  if (!sv) throw py::value_error("survey: " + keyword_of(sv.failure()) + sv.failure().what);
  return std::move(*sv);
}

// A refusal of a file's content: the path, the line where there is one, and what.
std::string in_file(const std::string& path, const error& e) {
  return path + (e.line ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what;
}

// fix={"S12": {"z2": 14.5}} or bounds={"S12": {"z2": (13, 16)}}: a dict of
// stations, each a dict of parameters, into constraints at stations.
void station_constraints_of(const py::object& given, const char* keyword, std::vector<station_constraint>& out) {
  if (given.is_none()) return;
  const std::string k = keyword;
  const auto dict_of = [](const py::handle& d, const std::string& what) {
    if (!py::isinstance<py::dict>(d)) throw py::type_error(what + " must be a dict, such as {\"S12\": {\"z2\": 14.5}}");
    return py::reinterpret_borrow<py::dict>(d);
  };
  for (const auto& [st, params] : dict_of(given, k)) {
    if (!py::isinstance<py::str>(st)) throw py::type_error(k + ": station names are str, such as 'S12'");
    const std::string station = st.cast<std::string>();
    for (const auto& [name_o, value] : dict_of(params, k + "['" + station + "']")) {
      const std::string name = name_of(name_o, keyword);
      const std::string what = k + "['" + station + "']['" + name + "']";
      station_constraint c{station, {name, {}}, {}, 0};
      if (k == "fix") {
        c.parameter.constraint.fixed = number_of(value, what);
      } else {
        const auto b = pair_of(value, what);
        c.parameter.constraint.low = b.first;
        c.parameter.constraint.high = b.second;
      }
      out.push_back(std::move(c));
    }
  }
}

// constraints=[{"station": "S12", "parameter": "z2", "value": 14.5}, ("S30",
// "rho1", None, 80, 120)]: records as a constraints file's rows, a dict of
// some of its columns or a tuple of all five (None a blank cell), refused
// as the file's rows are, by their index.
void constraint_records_of(const py::handle& given, std::vector<station_constraint>& out) {
  if (!py::isinstance<py::list>(given) && !py::isinstance<py::tuple>(given))
    throw py::type_error("constraints must be a path, or a list of records (dicts or tuples of station, parameter, "
                         "value, lo, hi)");
  static const char* const columns[] = {"station", "parameter", "value", "lo", "hi"};
  std::size_t i = 0;
  for (const py::handle record : given) {
    const std::string what = "constraints[" + std::to_string(i++) + "]";
    py::object cell[5];
    if (py::isinstance<py::dict>(record)) {
      for (const auto& [key, value] : py::reinterpret_borrow<py::dict>(record)) {
        const auto k = py::isinstance<py::str>(key) ? std::find(std::begin(columns), std::end(columns), key.cast<std::string>())
                                                    : std::end(columns);
        if (k == std::end(columns))
          throw py::value_error(what + ": unknown key " + std::string(py::repr(key)) +
                                " (expected station, parameter, value, lo and hi)");
        cell[k - std::begin(columns)] = py::reinterpret_borrow<py::object>(value);
      }
    } else if (py::isinstance<py::tuple>(record) || py::isinstance<py::list>(record)) {
      const auto t = py::reinterpret_borrow<py::sequence>(record);
      if (t.size() != 5) throw py::value_error(what + ": a record is (station, parameter, value, lo, hi), None where blank");
      for (std::size_t k = 0; k < 5; ++k) cell[k] = t[k];
    } else {
      throw py::type_error(what + " must be a dict or a tuple (station, parameter, value, lo, hi)");
    }
    std::string text[2];
    for (std::size_t k = 0; k < 2; ++k) {
      if (!cell[k] || cell[k].is_none()) continue;
      if (!py::isinstance<py::str>(cell[k])) throw py::type_error(what + "['" + columns[k] + "'] must be a str");
      text[k] = cell[k].cast<std::string>();
    }
    std::optional<double> number[3];
    for (std::size_t k = 0; k < 3; ++k)
      if (cell[k + 2] && !cell[k + 2].is_none()) number[k] = number_of(cell[k + 2], what + "['" + columns[k + 2] + "']");
    auto c = station_constraint_of(text[0], text[1], number[0], number[1], number[2]);
    if (!c) throw py::value_error(what + ": " + c.failure().what);
    c->file = what;
    out.push_back(std::move(*c));
  }
}

// A survey and its options as invert_profile() and invert_area() take them.
struct survey_call {
  survey sv;
  profile_options o;
};

survey_call survey_call_of(const char* function, const py::object& source, const py::object& error, const py::object& fix,
                           const py::object& bounds, const py::object& constraints, const py::kwargs& options) {
  // layers=None: every station's default count, as before the table.
  const py::dict given = options.attr("copy")();
  if (given.contains("layers") && given["layers"].is_none()) given.attr("pop")("layers");
  profile_options o = keywords(profile_option_table(), function, given);
  const double err = number_of(error, "error");
  if (!(err >= min_error && err <= max_error))
    throw py::value_error("error: the relative error must be from " + shortest(min_error) + " to " + shortest(max_error));
  if (o.smooth && given.contains("layers")) throw py::value_error("smooth=True chooses its own layers; leave out layers");
  // A line from read_line: its stations as a line file's, of the array its
  // readings are.
  survey sv = [&] {
    if (!py::isinstance<py_line>(source)) return survey_of(source, err, o.array, station_min_readings(o));
    const py_line& l = source.cast<const py_line&>();
    auto from = survey_from_line(l.d, err, station_min_readings(o));
    if (!from) throw py::value_error(in_file(l.path, from.failure()));
    return std::move(*from);
  }();
  station_constraints_of(fix, "fix", o.constraints);
  station_constraints_of(bounds, "bounds", o.constraints);
  if (!constraints.is_none() && !py::isinstance<py::str>(constraints) && !py::hasattr(constraints, "__fspath__")) {
    constraint_records_of(constraints, o.constraints);
  } else if (!constraints.is_none()) {
    const std::string path = path_of(constraints);
    auto k = [&path] {
      py::gil_scoped_release nogil;
      return read_constraints(path);
    }();
    if (!k) {
      if (k.failure().system && k.failure().system != EFBIG && k.failure().line == 0) raise_os_error(k.failure().system, path);
      throw py::value_error(k.failure().what);
    }
    o.constraints.insert(o.constraints.end(), k->begin(), k->end());
  }
  auto taken = options_for_survey(sv, o, given.contains("array"));
  if (!taken) throw py::value_error(taken.failure().field + ": " + taken.failure().what);
  return {std::move(sv), std::move(*taken)};
}

py::object py_invert_profile(const py::object& source, const py::object& error, const py::object& fix,
                             const py::object& bounds, const py::object& constraints, const py::object& progress,
                             const py::kwargs& options) {
  survey_call c = survey_call_of("invert_profile", source, error, fix, bounds, constraints, options);
  // Readings with chargeability: the joint profile, as vescurve-invert --profile.
  bool chargeability = false;
  for (const auto& st : c.sv.stations)
    for (const auto& r : st.readings) chargeability |= r.ma_error > 0;
  if (chargeability) {
    joint_profile_result j =
        released(c.o, progress, [&c](const profile_options& x) { return invert_profile_with_chargeability(c.sv, x); });
    joint_profile_fit f;
    static_cast<profile_result&>(f) = std::move(j.fit);
    f.charge = std::move(j.stations), f.chi2_rhoa = j.chi2_rhoa, f.chi2_ip = j.chi2_ip;
    return py::cast(std::move(f));
  }
  return py::cast(released(c.o, progress, [&c](const profile_options& x) { return invert_profile(c.sv, x); }));
}

area_result py_invert_area(const py::object& source, const py::object& error, const py::object& fix,
                           const py::object& bounds, const py::object& constraints, const py::object& progress,
                           const py::kwargs& options) {
  survey_call c = survey_call_of("invert_area", source, error, fix, bounds, constraints, options);
  return released(c.o, progress, [&c](const profile_options& x) { return invert_area(c.sv, x); });
}

// AreaResult.map()'s outcome: the library's map, and where its stations are.
struct py_area_map : area_map {
  std::vector<double> station_x, station_y;
};

// The library's map of a quantity named as --map names it, refused as the
// program refuses it.
py_area_map py_map_of(const area_result& r, const std::string& quantity, std::size_t cells) {
  const auto q = parse_map_quantity(quantity);
  if (!q) throw py::value_error(q.failure().what);
  auto m = [&] {
    py::gil_scoped_release nogil;
    return map_of(r, *q, cells);
  }();
  if (!m) throw py::value_error(m.failure().what);
  py_area_map out;
  static_cast<area_map&>(out) = std::move(*m);
  for (const auto& s : r.fit.stations) out.station_x.push_back(s.x), out.station_y.push_back(s.y);
  return out;
}

// A map's kind as AreaMap.kind names it.
const char* kind_of(map_kind k) {
  switch (k) {
    case map_kind::resistivity: return "resistivity";
    case map_kind::depth: return "depth";
    case map_kind::conductance: return "conductance";
  }
  return "";
}

// A map's grid as an array, one row a y, one column an x.
py::array_t<double> map_grid(const area_map& m, const std::vector<double>& v) {
  py::array_t<double> a({static_cast<py::ssize_t>(m.ny), static_cast<py::ssize_t>(m.nx)});
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// One number of each station of a map.
template <class F>
py::array_t<double> map_stations(const area_map& m, F&& of) {
  std::vector<double> v;
  for (const auto& s : m.stations) v.push_back(of(s));
  return numbers(v);
}

py::tuple py_read_result(const py::object& path_o) {
  const std::string path = path_of(path_o);
  const expected<std::string> file = read_released(path, 1u << 20);
  if (!file) {
    if (file.failure().system && file.failure().system != EFBIG) raise_os_error(file.failure().system, path);
    throw py::value_error(path + ": " + file.failure().what);
  }
  const auto t = parse_result(*file, spacings.size());
  if (!t) throw py::value_error(path + ":" + std::to_string(t.failure().line) + ": " + t.failure().what);
  return py::make_tuple(to_numpy(t->ab2), to_numpy(t->rhoa));
}

// A sounding file read as vescurve-invert reads one (header names and
// units, separators, decimal commas, a byte-order mark, errors in percent),
// its careless input warned of, and its columns as invert()'s keywords:
// ab2, rhoa, error and, where the array has a second spacing, mn2 or n;
// line, each reading's line in the file.
py::dict py_read_data(const py::object& path_o, const py::object& columns_o, const std::string& array,
                      const py::object& error_o) {
  const std::string path = path_of(path_o);
  const auto kind = array_named(array);
  if (!kind) throw py::value_error(unknown_array(array, false));
  const double err = number_of(error_o, "error");
  if (!(err >= min_error && err <= max_error))
    throw py::value_error("error: the relative error must be from " + shortest(min_error) + " to " + shortest(max_error));
  std::vector<std::string> columns;
  if (py::isinstance<py::str>(columns_o)) {
    std::string list = columns_o.cast<std::string>();
    for (std::size_t at = 0;;) {
      const std::size_t comma = list.find(',', at);
      columns.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  } else if (!columns_o.is_none()) {
    if (!py::isinstance<py::sequence>(columns_o)) throw py::type_error("columns must be a str such as 'ab2,mn2,rhoa,err' or a list of str");
    for (const py::handle c : columns_o) columns.push_back(name_of(c, "columns"));
  }
  const expected<std::string> file = read_released(path, max_data_bytes);
  if (!file) {
    if (file.failure().system && file.failure().system != EFBIG) raise_os_error(file.failure().system, path);
    throw py::value_error(path + ": " + file.failure().what);
  }
  const auto d = parse_data(*file, err, columns, *kind);
  if (!d) {
    const error& e = d.failure();
    throw py::value_error(path + (e.line ? ":" + std::to_string(e.line) : std::string()) + ": " + e.what);
  }
  warn(data_warnings(*d, *kind));
  std::vector<double> ab2, rhoa, error, second;
  for (const auto& r : d->readings) {
    ab2.push_back(r.spacing);
    rhoa.push_back(r.rhoa);
    error.push_back(r.error);
    second.push_back(r.second);
  }
  py::dict out;
  // Readings by their own electrodes: those, not a spacing.
  const bool placed = !d->readings.empty() && d->readings.front().at;
  if (placed) {
    const auto n = static_cast<py::ssize_t>(d->readings.size());
    py::array_t<double> e({n, py::ssize_t{4}});
    auto u = e.mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < n; ++i) {
      const electrodes& x = *d->readings[static_cast<std::size_t>(i)].at;
      u(i, 0) = x.a, u(i, 1) = x.b, u(i, 2) = x.m, u(i, 3) = x.n;
    }
    out["electrodes"] = e;
  } else {
    out["ab2"] = numbers(ab2);
  }
  out["rhoa"] = numbers(rhoa);
  out["error"] = numbers(error);
  const bool finite_mn2 = std::any_of(second.begin(), second.end(), [](double x) { return x != 0; });
  if (placed) {
  } else if (*kind != array_kind::schlumberger && takes_second(*kind)) {
    out["n"] = numbers(second);
  } else if (*kind == array_kind::schlumberger && finite_mn2) {
    out["mn2"] = numbers(second);
  }
  std::vector<long long> lines(d->lines.begin(), d->lines.end());
  py::array_t<long long> l(static_cast<py::ssize_t>(lines.size()));
  std::copy(lines.begin(), lines.end(), l.mutable_data());
  out["line"] = l;
  return out;
}

constexpr std::size_t max_line_bytes = std::size_t{1} << 30;

py_line py_read_line(const py::object& path_o, const py::object& format_o) {
  const std::string path = path_of(path_o);
  const std::string format = format_o.is_none() ? std::string() : name_of(format_o, "format");
  const expected<std::string> file = read_released(path, max_line_bytes);
  if (!file) {
    if (file.failure().system && file.failure().system != EFBIG) raise_os_error(file.failure().system, path);
    throw py::value_error(path + ": " + file.failure().what);
  }
  auto d = read_line(*file, format);
  if (!d) {
    const error& e = d.failure();
    if (e.kind == fault_kind::option) throw py::value_error(e.field + ": " + e.what);
    throw py::value_error(in_file(path, e));
  }
  return {std::move(*d), path};
}

// An electrode's index as NumPy holds it: -1 for a remote one.
long long index_of(std::optional<std::size_t> e) { return e ? static_cast<long long>(*e) : -1; }

py::array_t<long long> indices(const std::vector<long long>& v) {
  py::array_t<long long> a(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), a.mutable_data());
  return a;
}

// The readings as columns: a, b, m, n (indices into the electrodes, -1 for a
// remote one), resistance, rhoa, ip and error (NaN for none), line.
py::dict line_readings(const line_data& d) {
  std::vector<long long> a, b, m, n, line;
  std::vector<double> resistance, rhoa, ip, err;
  for (const auto& r : d.readings) {
    a.push_back(index_of(r.a));
    b.push_back(index_of(r.b));
    m.push_back(index_of(r.m));
    n.push_back(index_of(r.n));
    resistance.push_back(r.resistance.value_or(NAN));
    rhoa.push_back(r.rhoa);
    ip.push_back(r.ip.value_or(NAN));
    err.push_back(r.error.value_or(NAN));
    line.push_back(static_cast<long long>(r.line));
  }
  py::dict out;
  out["a"] = indices(a);
  out["b"] = indices(b);
  out["m"] = indices(m);
  out["n"] = indices(n);
  out["resistance"] = numbers(resistance);
  out["rhoa"] = numbers(rhoa);
  out["ip"] = numbers(ip);
  out["error"] = numbers(err);
  out["line"] = indices(line);
  return out;
}

void py_write_result(const py::object& path_o, const f32& rhoa) {
  const std::string path = path_of(path_o);
  const std::vector<float> r = vector_of(rhoa, "rhoa");
  if (r.size() != spacings.size())
    throw py::value_error("rhoa must hold one value for each of the " + std::to_string(nab) +
                          " spacings, not " + std::to_string(r.size()));
  const std::string text = result_text(spacings, r);
  // Whole or not at all, as the programs write: a full disk leaves the old
  // file as it was.
  status written = [&] {
    py::gil_scoped_release nogil;
    return write_file(path, text);
  }();
  if (!written) {
    if (written.failure().system) raise_os_error(written.failure().system, path);
    throw py::value_error(path + ": " + written.failure().what);
  }
}

}  // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The extension behind the vescurve package: see help(vescurve).";

  m.attr("__version__") = VESCURVE_VERSION;
  m.attr("SPACINGS") = spacings_array();
  m.attr("DEFAULT_LATERAL") = default_lateral;
  m.attr("DEFAULT_ERROR") = default_error;
  // The option tables, as the page's vc_defaults gives them (name, kind,
  // range, default, help), and each default as Python's keyword takes it.
  m.attr("OPTIONS") = option_tables();
  m.attr("MAX_LAYERS") = max_layers;
  m.attr("MAX_AUTO_LAYERS") = max_auto_layers;
  m.attr("DEFAULT_MAX_EVALUATIONS") = default_max_evaluations;
  m.attr("DEFAULT_CHAINS") = default_chains;
  m.attr("DEFAULT_SAMPLES") = default_samples;
  m.attr("DEFAULT_MAX_SAMPLE_LAYERS") = default_max_sample_layers;
  m.attr("DEFAULT_TEMPERATURES") = default_temperatures;
  m.attr("DEFAULT_MAX_TEMPERATURE") = default_max_temperature;
  py::list arrays;
  for (const auto a : array_kinds) arrays.append(array_name(a));
  m.attr("ARRAYS") = py::tuple(arrays);

  m.def("appres", &py_appres, py::arg("rho"), py::arg("thk"), py::arg_v("ab2", spacings_array(), "SPACINGS"),
        R"(The 70-point ideal-Schlumberger curve at the half-spacings ab2, as float32.

Bit-identical to the C++ library and to the values of the program's result file.
rho: resistivities, basement last; thk: len(rho) - 1 thicknesses; ab2: spacings
in the thicknesses' unit (default SPACINGS).)");

  m.def("forward", &py_forward_ip, py::arg("rho"), py::arg("thk"), py::arg("array") = "schlumberger",
        py::arg("ab2") = py::none(), py::arg("mn2") = py::none(), py::arg("a") = py::none(),
        py::arg("n") = py::none(), py::arg("electrodes") = py::none(), py::kw_only(),
        py::arg("chargeability") = py::none(), py::arg("m") = py::none(), py::arg("tau") = py::none(),
        py::arg("c") = py::none(), py::arg("frequency") = py::none(),
        R"(Apparent resistivity of a named array.

array="schlumberger" with mn2=None: the ideal array by the 70-point filter, float32,
the same as appres (ab2 defaults to SPACINGS).  With mn2, and for "wenner" (a),
"dipole-dipole" and "pole-dipole" (a, n), "pole-pole" (a) and "electrodes" (an
(n, 4) array of xA, xB, xM, xN, inf for a remote B or N): the general model's J0
filter (a longer one where it cannot reach), float64, within 1e-6 of the exact two-layer series.  One value of a, n or mn2 serves every reading.

Induced polarisation, as vescurve-forward takes it: chargeability=[M1, .., MN], each
layer's intrinsic chargeability in mV/V in [0, 1000), returns the tuple (rhoa, ma):
rhoa as above and the apparent chargeability ma in mV/V (float64).  m=, tau=, c=
and frequency= (Pelton's layers: m a fraction in [0, 1), tau in s, c in (0, 1],
frequency in Hz, all four together) return the apparent complex resistivity
rhoa* (complex128); polar(rhoa*) gives |rhoa*| and the phase in mrad as the
program prints them.)");

  m.def("polar", &py_polar, py::arg("z"),
        R"((|z|, phase): the magnitude and the phase in mrad, -1000 arg z, of complex
resistivities, by the library's IEEE operations (vescurve-forward's two columns).)");

  m.def("jacobian", &py_jacobian, py::arg("rho"), py::arg("thk"), py::arg("array") = "schlumberger",
        py::arg("ab2") = py::none(), py::arg("mn2") = py::none(), py::arg("a") = py::none(),
        py::arg("n") = py::none(), py::arg("electrodes") = py::none(),
        R"((rhoa, J): the curve and its Jacobian in log parameters.

J[i, k] = d ln rhoa[i] / d ln p[k] with p = (rho[0], ..., rho[n-1], thk[0], ..., thk[n-2]),
computed analytically.  The ideal array (mn2=None): rhoa has the bits of appres.
Any other, with forward()'s keywords: rhoa has the bits of forward(), float64.)");

  m.def("forward_many", &py_forward_many, py::arg("rho"), py::arg("thk"), py::arg("array") = "schlumberger",
        py::arg("ab2") = py::none(), py::arg("mn2") = py::none(), py::arg("a") = py::none(),
        py::arg("n") = py::none(), py::arg("electrodes") = py::none(), py::arg("threads") = 0,
        R"(The curves of many models over threads: rho and thk are 2-D, one model a row.

Returns an array of shape (models, readings), row by row bit-identical to appres
(float32) or, with forward()'s keywords for any other array, to forward() (float64).
threads=0, -1 or None uses every core (as joblib's n_jobs=-1); a negative count
other than -1 is refused.  One model given as 1-D rho and thk gives one 1-D curve.)");

  picklable(py::class_<inversion_result>(m, "Result", "The outcome of invert()."))
      .def_property_readonly("rho", [](const inversion_result& r) { return to_numpy(r.rho); },
                             "the model's resistivities, basement last (float32)")
      .def_property_readonly("thk", [](const inversion_result& r) { return to_numpy(r.thk); },
                             "the model's thicknesses (float32)")
      .def_property_readonly("response", [](const inversion_result& r) {
        py::array_t<double> a(static_cast<py::ssize_t>(r.response.size()));
        std::copy(r.response.begin(), r.response.end(), a.mutable_data());
        return a;
      }, "the fitted apparent resistivity at each reading, in the order given, segment shifts applied (float64)")
      .def_property_readonly("covariance", [](const inversion_result& r) {
        const auto np_ = static_cast<py::ssize_t>(std::llround(std::sqrt(static_cast<double>(r.covariance.size()))));
        py::array_t<double> a({np_, np_});
        std::copy(r.covariance.begin(), r.covariance.end(), a.mutable_data());
        return a;
      }, "the linearised covariance of ln p, p = (rho1..rhoN, h1..h(N-1), then the segment shifts); fixed ones are 0")
      .def_property_readonly("correlation", [](const inversion_result& r) {
        const auto np_ = static_cast<std::size_t>(std::llround(std::sqrt(static_cast<double>(r.covariance.size()))));
        py::array_t<double> a({static_cast<py::ssize_t>(np_), static_cast<py::ssize_t>(np_)});
        double* o = a.mutable_data();
        for (std::size_t i = 0; i < np_; ++i)
          for (std::size_t j = 0; j < np_; ++j) {
            const double d = std::sqrt(r.covariance[i * np_ + i] * r.covariance[j * np_ + j]);
            o[i * np_ + j] = d > 0 ? r.covariance[i * np_ + j] / d : (i == j ? 1.0 : 0.0);
          }
        return a;
      }, "the covariance scaled to a correlation matrix (1 on the diagonal)")
      .def_property_readonly("interfaces", [](const inversion_result& r) {
        const std::size_t count = r.layers.empty() ? 0 : r.layers.size() - 1;
        py::array_t<double> a(static_cast<py::ssize_t>(count));
        for (std::size_t k = 0; k < count; ++k) a.mutable_data()[k] = r.layers[k + 1].depth;
        return a;
      }, "the depths of the interfaces below the surface, top down (float64)")
      .def_property_readonly("equivalence", [](const inversion_result& r) -> py::object {
        if (!(r.equivalence_dchi2 > 0)) return py::none();
        py::dict d;
        for (const auto& e : r.equivalence) d[py::str(e.name)] = py::make_tuple(e.range.low, e.range.high);
        return d;
      }, "with equivalence asked for: each parameter's (low, high) over the equivalent fits; else None")
      .def_property_readonly("roughness_weight", [](const inversion_result& r) -> py::object {
        if (!(r.lambda > 0)) return py::none();
        return py::float_(r.lambda);
      }, "the smooth model's roughness weight (to_dict()['roughness_weight']); None for a layered fit")
      .def_property_readonly("doi", [](const inversion_result& r) {
        py::dict d;
        d["likely"] = r.doi.likely;
        d["possible"] = r.doi.possible;
        return d;
      }, "the depth of investigation, {'likely': z, 'possible': z}: the depths below which a resistivity twice or "
         "half as large, and ten times or a tenth, would hardly change the fit (to_dict()['doi'])")
      .def_property_readonly("chargeability", [](const inversion_result&) { return py::none(); },
                             "each layer's chargeability in mV/V where the data carried it (JointResult); else None")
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

  m.def("invert", &py_invert, py::arg("ab2") = py::none(), py::arg("rhoa") = py::none(), py::kw_only(),
        py::arg("error") = default_error, py::arg("fix") = py::none(), py::arg("bounds") = py::none(),
        py::arg("start") = py::none(), py::arg("mn2") = py::none(), py::arg("n") = py::none(),
        py::arg("electrodes") = py::none(), py::arg("ma") = py::none(), py::arg("ma_error") = py::none(),
        py::arg("phase") = py::none(), py::arg("phase_error") = py::none(), py::arg("frequency") = py::none(),
        py::arg("tau") = py::none(), py::arg("c") = py::none(), py::arg("progress") = py::none(),
        R"(The layered earth behind measured apparent resistivities.

ab2, rhoa: the readings; error: the relative error (sigma of ln rhoa), one number
or one per reading; fix={"h1": 2.5}, bounds={"rho2": (20, 40)}, start={"rho1": 100}:
constraints on the parameters rho1..rhoN, h1..h(N-1) and the depths z1..z(N-1).
With array "schlumberger" ab2 is AB/2 and mn2, one number or one per reading, a
finite MN/2; for "wenner" and "pole-pole" ab2 is a, for "dipole-dipole" and
"pole-dipole" ab2 is a and n the dipoles' n, and each array refuses the other's
keyword.  electrodes, an (n, 4) array of xA, xB, xM, xN along the line (inf for a
remote B or N), places each reading by its own electrodes instead of ab2 (a
sounding of mixed arrays, as read_data gives one): no array applies, and one
given is refused.  progress: called with the fraction done, 0 to 1, as the work goes (what
it raises stops the work and is raised).  Ctrl-C stops the work within a fraction
of a second with KeyboardInterrupt, here and in sample() and invert_profile().
Careless readings (errors in percent, repeated spacings) are warned of with
warnings.warn, as vescurve-invert warns.  Segment shifts are reported in
to_dict()["segment_shifts"], equivalence ranges in to_dict()["equivalence"].
ma: the apparent chargeability of each reading in mV/V, and ma_error its absolute
error in mV/V (one or one each, default 1): resistivity, thickness and each
layer's chargeability are fitted together (vescurve-invert on a file with an ma
column), for layers=N or the layer count chosen; the JointResult is a Result
with chargeability beside it.
phase: the phase of each reading in mrad (-1000 arg rhoa*), rhoa then |rhoa*|, at
frequency (Hz), and phase_error its absolute error in mrad (one or one each,
default 1): each layer's Pelton m is fitted beside its resistivity and thickness
at tau (s) and c (one for every layer, or one a layer with layers=N), as
vescurve-invert --frequency does; the PhaseResult is a Result with chargeability
(mV/V), tau and c beside it.
Every option is a keyword.  Raises ValueError on bad values and TypeError on
values of the wrong type, naming the keyword; returns a Result.)");

  picklable(py::class_<joint_fit, inversion_result>(m, "JointResult",
                                                    "The outcome of invert() with ma: a Result and the chargeability."))
      .def_property_readonly("chargeability", &chargeability_in_mv<joint_fit>, "each layer's intrinsic chargeability in mV/V, basement last (float64)")
      .def_property_readonly("chargeability_interval", &chargeability_interval_in_mv<joint_fit>, "each layer's 68% interval of its chargeability, (low, high) in mV/V")
      .def_property_readonly("ma_response", [](const joint_fit& r) {
        std::vector<double> mv;
        for (const double v : r.ma_response) mv.push_back(millivolts_per_volt * v);
        return numbers(mv);
      }, "the fitted apparent chargeability at each reading in mV/V, in the order given")
      .def_readonly("chi2_rhoa", &joint_fit::chi2_rhoa, "the resistivity's part of chi2")
      .def_readonly("chi2_ip", &joint_fit::chi2_ip, "the chargeability's part of chi2")
      .def("to_dict", [](const joint_fit& r) {
        return py::module_::import("json").attr("loads")(to_json(as_joint(r))).cast<py::dict>();
      }, "the same members as vescurve-invert --json on data with chargeability")
      .def("__repr__", [](const joint_fit& r) {
        return "<vescurve.JointResult: " + std::to_string(r.layers.size()) + " layers, chi2 " + std::to_string(r.chi2) +
               ", " + (r.converged ? "converged" : "not converged") + ">";
      });

  picklable(py::class_<phase_fit_py, inversion_result>(m, "PhaseResult",
                                                       "The outcome of invert() with phase: a Result and each layer's Pelton m."))
      .def_property_readonly("chargeability", &chargeability_in_mv<phase_fit_py>, "each layer's Pelton chargeability m in mV/V (1000 m), basement last (float64)")
      .def_property_readonly("chargeability_interval", &chargeability_interval_in_mv<phase_fit_py>, "each layer's 68% interval of its m, (low, high) in mV/V")
      .def_property_readonly("tau", [](const phase_fit_py& r) { return numbers(r.tau); }, "each layer's tau in s, as held")
      .def_property_readonly("c", [](const phase_fit_py& r) { return numbers(r.c); }, "each layer's c, as held")
      .def_property_readonly("phase_response", [](const phase_fit_py& r) { return numbers(r.phase_response); },
                             "the fitted phase at each reading in mrad, in the order given")
      .def_readonly("frequency", &phase_fit_py::frequency, "the readings' frequency in Hz")
      .def_readonly("chi2_rhoa", &phase_fit_py::chi2_rhoa, "the magnitude's part of chi2")
      .def_readonly("chi2_ip", &phase_fit_py::chi2_ip, "the phase's part of chi2")
      .def("to_dict", [](const phase_fit_py& r) {
        return py::module_::import("json").attr("loads")(to_json(as_phase(r))).cast<py::dict>();
      }, "the same members as vescurve-invert --json --frequency")
      .def("__repr__", [](const phase_fit_py& r) {
        return "<vescurve.PhaseResult: " + std::to_string(r.layers.size()) + " layers, chi2 " + std::to_string(r.chi2) +
               ", " + (r.converged ? "converged" : "not converged") + ">";
      });

  picklable(py::class_<posterior>(m, "Posterior", "The outcome of sample()."))
      .def_property_readonly("layer_probability", [](const posterior& p) { return numbers(p.layer_probability); },
                             "P(k layers) at [k - 1]")
      .def_property_readonly("depth", [](const posterior& p) { return numbers(p.depth); },
                             "the depth grid, in the spacings' unit")
      .def_property_readonly("rho_quantiles", [](const posterior& p) {
        py::dict d;
        d["5"] = numbers(p.q05);
        d["16"] = numbers(p.q16);
        d["50"] = numbers(p.q50);
        d["84"] = numbers(p.q84);
        d["95"] = numbers(p.q95);
        return d;
      }, "the posterior's 5, 16, 50, 84 and 95% quantiles of rho at each depth")
      .def_property_readonly("interface_probability", [](const posterior& p) { return numbers(p.interface_probability); },
                             "the probability of an interface within each depth's cell")
      .def_property_readonly("rhat", [](const posterior& p) { return named(p.rhat); }, "split R-hat by quantity")
      .def_property_readonly("ess", [](const posterior& p) { return named(p.ess); }, "effective sample size by quantity")
      .def_property_readonly("acceptance", [](const posterior& p) { return named(p.acceptance); }, "acceptance by move")
      .def_readonly("converged", &posterior::converged,
                    "whether every reported quantity's split R-hat is at most 1.01 and its ESS at least 400")
      .def_readonly("cut_short", &posterior::cut_short, "whether the time budget ended the run")
      .def_property_readonly("warnings", [](const posterior& p) { return p.warnings; },
                             "for the interpreter, a sentence each: a misfit far from the data's own errors")
      .def_property_readonly("ensemble", &ensemble_arrays,
                             "the kept samples: chain, layers, chi2, noise, rho and depth (NaN past a sample's layers)")
      .def("to_dict", [](const posterior& p) { return py::module_::import("json").attr("loads")(to_json(p)); },
           "the same members as vescurve-invert --sample --json")
      .def("__repr__", [](const posterior& p) {
        return "<vescurve.Posterior: " + std::to_string(p.kept) + " samples of " + std::to_string(p.options.chains) +
               " chains, " + (p.converged ? "converged" : "not converged") + ">";
      });

  m.def("sample", &py_sample, py::arg("ab2"), py::arg("rhoa"), py::kw_only(),
        py::arg("error") = default_error, py::arg("mn2") = py::none(), py::arg("n") = py::none(),
        py::arg("threads") = 0, py::arg("progress") = py::none(),
        R"(The posterior of layered earths behind a sounding, the layer count too, by
reversible-jump MCMC with parallel tempering (vescurve-invert --sample).

The readings, error, mn2, n and progress as for invert().  The chains run in
parallel over threads (0, -1 or None: every core); the same seed, data and options
give the same bits on any machine and any number of threads.  Without samples,
the chains run until every split R-hat is at most 1.01 and every effective sample
size at least 400, or until max_time (30 s by default); to_dict()["converged"]
says whether they did, and a run cut short by max_time says so in
to_dict()["cut_short"].  Returns a Posterior; its to_dict() equals --json.)");

  picklable(py::class_<profile_result>(m, "ProfileResult", "The outcome of invert_profile()."))
      .def_property_readonly("names", [](const profile_result& r) {
        py::list l;
        for (const auto& s : r.stations) l.append(s.name);
        return l;
      }, "the stations' names, in order of x")
      .def_property_readonly("x", [](const profile_result& r) {
        std::vector<double> v;
        for (const auto& s : r.stations) v.push_back(s.x);
        return numbers(v);
      }, "the stations' x (float64)")
      .def_property_readonly("elevation", [](const profile_result& r) {
        std::vector<double> v;
        for (const auto& s : r.stations) v.push_back(s.elevation);
        return numbers(v);
      }, "the stations' elevations (float64)")
      .def_property_readonly("rho", [](const profile_result& r) {
        const auto ns = static_cast<py::ssize_t>(r.stations.size()), nl = static_cast<py::ssize_t>(r.layers);
        py::array_t<double> a({ns, nl});
        for (py::ssize_t i = 0; i < ns; ++i)
          for (py::ssize_t k = 0; k < nl; ++k)
            a.mutable_data()[i * nl + k] = r.stations[static_cast<std::size_t>(i)].fit.layers[static_cast<std::size_t>(k)].rho;
        return a;
      }, "each station's resistivities, basement last: stations x layers (float64)")
      .def_property_readonly("depth", [](const profile_result& r) {
        const auto ns = static_cast<py::ssize_t>(r.stations.size()), nl = static_cast<py::ssize_t>(r.layers - 1);
        py::array_t<double> a({ns, nl});
        for (py::ssize_t i = 0; i < ns; ++i)
          for (py::ssize_t k = 0; k < nl; ++k)
            a.mutable_data()[i * nl + k] = r.stations[static_cast<std::size_t>(i)].fit.layers[static_cast<std::size_t>(k + 1)].depth;
        return a;
      }, "each station's interface depths below its surface: stations x (layers - 1) (float64)")
      .def_property_readonly("investigation_depth", [](const profile_result& r) {
        std::vector<double> v;
        for (const auto& s : r.stations) v.push_back(s.investigation);
        return numbers(v);
      }, "the depth each station's data see (float64)")
      .def_property_readonly("fits", [](const profile_result& r) {
        py::list l;
        for (const auto& s : r.stations) l.append(py::cast(s.fit));
        return l;
      }, "each station's Result: layers with intervals from the joint covariance, chi2, response")
      .def_readonly("chi2", &profile_result::chi2)
      .def_readonly("n", &profile_result::n)
      .def_readonly("lateral", &profile_result::lateral)
      .def_readonly("layers", &profile_result::layers)
      .def_readonly("iterations", &profile_result::iterations)
      .def_readonly("converged", &profile_result::converged)
      .def("to_dict", [](const profile_result& r) { return py::module_::import("json").attr("loads")(to_json(r)); },
           "the same members as vescurve-invert --profile --json")
      .def("__repr__", [](const profile_result& r) {
        return "<vescurve.ProfileResult: " + counted(r.stations.size(), "station") + " of " +
               counted(r.layers, "layer") + ", chi2 " + std::to_string(r.chi2) + ">";
      });

  picklable(py::class_<joint_profile_fit, profile_result>(
                m, "JointProfileResult", "The outcome of invert_profile() with ma: a ProfileResult and the chargeability."))
      .def_property_readonly("chargeability", [](const joint_profile_fit& r) {
        const auto ns = static_cast<py::ssize_t>(r.charge.size()), nl = static_cast<py::ssize_t>(r.layers);
        py::array_t<double> a({ns, nl});
        for (py::ssize_t i = 0; i < ns; ++i)
          for (py::ssize_t k = 0; k < nl; ++k)
            a.mutable_data()[i * nl + k] =
                millivolts_per_volt * r.charge[static_cast<std::size_t>(i)].chargeability[static_cast<std::size_t>(k)];
        return a;
      }, "each station's layers' chargeability in mV/V, basement last: stations x layers (float64)")
      .def_readonly("chi2_rhoa", &joint_profile_fit::chi2_rhoa, "the resistivity's part of chi2")
      .def_readonly("chi2_ip", &joint_profile_fit::chi2_ip, "the chargeability's part of chi2")
      .def("to_dict", [](const joint_profile_fit& r) {
        return py::module_::import("json").attr("loads")(to_json(as_joint(r)));
      }, "the same members as vescurve-invert --profile --json on a survey with chargeability")
      .def("__repr__", [](const joint_profile_fit& r) {
        return "<vescurve.JointProfileResult: " + counted(r.stations.size(), "station") + " of " +
               counted(r.layers, "layer") + ", chi2 " + std::to_string(r.chi2) + ">";
      });

  m.def("invert_profile", &py_invert_profile, py::arg("survey"), py::kw_only(), py::arg("error") = default_error,
        py::arg("fix") = py::none(), py::arg("bounds") = py::none(), py::arg("constraints") = py::none(),
        py::arg("progress") = py::none(),
        R"(A survey's stations inverted together, neighbours in x tied (vescurve-invert --profile).

survey: a survey file's path, a multi-electrode line file's (any format
vescurve-convert reads: its electrodes give the array, and its stations of too few
readings are left out), or a mapping of columns (a dict of arrays, a pandas
DataFrame) with "station", "x", "ab2" and "rhoa", and optionally "err", "mn2", "y"
and "elevation", one value a reading; or a Line from read_line(), its stations as
its to_survey() gives them, of the array its readings are unless array= is given.  error: the relative error of readings that
give none; progress as for invert().  With smooth=True every station has 25 layers
on one grid of depths, rough vertically (the largest weight that fits) and
laterally (lateral); layers is then left out.  fix={"S12": {"z2": 14.5}} and
bounds={"S12": {"z2": (13, 16)}} hold parameters at stations (a borehole's
depth, say), and constraints is the path of a constraints file (station,
parameter, value, lo, hi), as --fix, --bound and --constraints, or its rows
as a list of records: dicts of those keys ({"station": "S12", "parameter":
"z2", "value": 14.5}) or tuples of all five, None where a cell is blank
(("S30", "rho1", None, 80, 120)), refused as the file's rows are; the
neighbours gain through the ties.  Returns a ProfileResult; its to_dict()
equals --json.)");

  py::class_<py_area_map>(m, "AreaMap",
                          "A map over an area (AreaResult.map()): a quantity of each station's model, interpolated over "
                          "the triangles at the nodes of a regular grid, blank (NaN) outside the triangulation and "
                          "where the quantity lies below the interpolated depth of investigation.")
      .def_property_readonly("kind", [](const py_area_map& a) { return kind_of(a.quantity.kind); },
                             "\"resistivity\" (rho@Z), \"depth\" (depth@K) or \"conductance\" (conductance@K)")
      .def_property_readonly("depth", [](const py_area_map& a) -> py::object {
        if (a.quantity.kind == map_kind::resistivity) return py::float_(a.quantity.depth);
        return py::none();
      }, "rho@Z's Z; None for the others")
      .def_property_readonly("layer", [](const py_area_map& a) -> py::object {
        if (a.quantity.kind == map_kind::resistivity) return py::none();
        return py::int_(a.quantity.layer);
      }, "depth@K's and conductance@K's K, from 1; None for rho@Z")
      .def("title", [](const py_area_map& a, const std::string& units) { return map_title(a.quantity, units); },
           py::arg("units") = "m", "its words: \"resistivity at 12.5 m\", \"depth to interface 2\", \"conductance of layer 1\"")
      .def_property_readonly("x", [](const py_area_map& a) {
        std::vector<double> v;
        for (std::size_t i = 0; i < a.nx; ++i) v.push_back(a.x0 + static_cast<double>(i) * a.step);
        return numbers(v);
      }, "the nodes' x, from the westmost station's in steps of step (float64, nx)")
      .def_property_readonly("y", [](const py_area_map& a) {
        std::vector<double> v;
        for (std::size_t j = 0; j < a.ny; ++j) v.push_back(a.y0 + static_cast<double>(j) * a.step);
        return numbers(v);
      }, "the nodes' y, from the southmost station's (float64, ny)")
      .def_readonly("step", &py_area_map::step, "the nodes' spacing")
      .def_property_readonly("value", [](const py_area_map& a) { return map_grid(a, a.value); },
                             "the quantity at each node, value[j, i] at (x[i], y[j]); NaN where blank (float64, ny x nx)")
      .def_property_readonly("spread", [](const py_area_map& a) { return map_grid(a, a.spread); },
                             "ln of the 68% interval's half-width factor sqrt(high / low) at each node (0.1: about "
                             "10%, 100 * expm1(spread) in %); inf where a corner's interval is unbounded, NaN where "
                             "blank (float64, ny x nx)")
      .def_property_readonly("station_x", [](const py_area_map& a) { return numbers(a.station_x); },
                             "the stations' x, in the survey's order (float64)")
      .def_property_readonly("station_y", [](const py_area_map& a) { return numbers(a.station_y); },
                             "the stations' y (float64)")
      .def_property_readonly("station_value", [](const py_area_map& a) { return map_stations(a, [](const map_value& s) { return s.value; }); }, "the quantity at each station (float64)")
      .def_property_readonly("station_interval", [](const py_area_map& a) {
        py::array_t<double> i({static_cast<py::ssize_t>(a.stations.size()), py::ssize_t{2}});
        for (std::size_t k = 0; k < a.stations.size(); ++k)
          i.mutable_data()[2 * k] = a.stations[k].range.low, i.mutable_data()[2 * k + 1] = a.stations[k].range.high;
        return i;
      }, "its 68% interval at each station, low and high (float64, stations x 2)")
      .def_property_readonly("station_depth", [](const py_area_map& a) { return map_stations(a, [](const map_value& s) { return s.at; }); }, "the depth the quantity lies at, each station's: rho@Z's Z, the interface's, the layer's bottom (float64)")
      .def_property_readonly("station_doi", [](const py_area_map& a) { return map_stations(a, [](const map_value& s) { return s.doi; }); }, "each station's likely depth of investigation (float64)")
      .def_property_readonly("seen", [](const py_area_map& a) {
        py::array_t<bool> v(static_cast<py::ssize_t>(a.stations.size()));
        for (std::size_t k = 0; k < a.stations.size(); ++k) v.mutable_data()[k] = a.stations[k].seen;
        return v;
      }, "whether each station's data see the quantity: its depth above the station's depth of investigation (bool)")
      .def_property_readonly("outline", [](const py_area_map& a) {
        py::array_t<double> o({static_cast<py::ssize_t>(a.outline.size()), py::ssize_t{2}});
        for (std::size_t k = 0; k < a.outline.size(); ++k)
          o.mutable_data()[2 * k] = a.outline[k][0], o.mutable_data()[2 * k + 1] = a.outline[k][1];
        return o;
      }, "the triangulation's boundary, counter-clockwise, its first point repeated at the end (float64, points x 2)")
      .def("__repr__", [](const py_area_map& a) {
        std::size_t seen = 0;
        for (const auto& s : a.stations) seen += s.seen;
        return "<vescurve.AreaMap of " + std::string(kind_of(a.quantity.kind)) + ", " + std::to_string(a.nx) + " x " +
               std::to_string(a.ny) + " nodes, " + std::to_string(seen) + " of " + counted(a.stations.size(), "station") +
               " seen>";
      });

  picklable(py::class_<area_result>(m, "AreaResult", "The outcome of invert_area()."))
      .def_readonly("fit", &area_result::fit, "each station's model, as a ProfileResult, in the survey's order")
      .def_property_readonly("y", [](const area_result& r) {
        std::vector<double> v;
        for (const auto& s : r.fit.stations) v.push_back(s.y);
        return numbers(v);
      }, "the stations' y (float64); fit.x their x")
      .def_property_readonly("edges", [](const area_result& r) {
        py::array_t<std::int64_t> a({static_cast<py::ssize_t>(r.mesh.edges.size()), py::ssize_t{2}});
        for (std::size_t k = 0; k < r.mesh.edges.size(); ++k)
          for (std::size_t c = 0; c < 2; ++c) a.mutable_data()[2 * k + c] = static_cast<std::int64_t>(r.mesh.edges[k][c]);
        return a;
      }, "the triangulation's edges, pairs of station indices (int64, edges x 2)")
      .def_property_readonly("triangles", [](const area_result& r) {
        py::array_t<std::int64_t> a({static_cast<py::ssize_t>(r.mesh.triangles.size()), py::ssize_t{3}});
        for (std::size_t k = 0; k < r.mesh.triangles.size(); ++k)
          for (std::size_t c = 0; c < 3; ++c) a.mutable_data()[3 * k + c] = static_cast<std::int64_t>(r.mesh.triangles[k][c]);
        return a;
      }, "its triangles, counter-clockwise (int64, triangles x 3)")
      .def("to_dict", [](const area_result& r) { return py::module_::import("json").attr("loads")(to_json(r)); },
           "the same members as vescurve-invert --area --json")
      .def("map", &py_map_of, py::arg("quantity"), py::arg("cells") = 200,
           R"(The map vescurve-invert --map draws, as an AreaMap of arrays.

quantity names it as --map does: "rho@Z" the resistivity at depth Z,
"depth@K" the depth to interface K (the bottom of layer K), "conductance@K"
the conductance of layer K, K from 1.  cells: the nodes along the longer side
of the stations' extent, 2 to 2000.  Each station's value and 68% interval are
interpolated linearly over the triangles (in ln of the value and of the
interval's half-width factor, linearly in the depths); a node outside the
triangulation, or where the quantity lies below the interpolated depth of
investigation, is NaN.  A quantity the program refuses raises ValueError with
its words, as does an interface or layer the models do not have.)")
      .def("__repr__", [](const area_result& r) {
        return "<vescurve.AreaResult: " + counted(r.fit.stations.size(), "station") + " of " +
               counted(r.fit.layers, "layer") + ", " + counted(r.mesh.edges.size(), "edge") + ", chi2 " +
               std::to_string(r.fit.chi2) + ">";
      });

  m.def("invert_area", &py_invert_area, py::arg("survey"), py::kw_only(), py::arg("error") = default_error,
        py::arg("fix") = py::none(), py::arg("bounds") = py::none(), py::arg("constraints") = py::none(),
        py::arg("progress") = py::none(),
        R"(A survey's stations over an area inverted together, each tied to its natural
neighbours, the stations next to it in the Delaunay triangulation of their (x, y)
(vescurve-invert --area).

survey, error, fix, bounds, constraints, progress and the options as for
invert_profile(); every station needs its y.  Returns an AreaResult: fit, each
station's model as a ProfileResult in the survey's order, and the triangulation's
edges and triangles; its to_dict() equals --json.)");

  m.def("simulate", &py_simulate, py::arg("rho"), py::arg("thk"), py::kw_only(), py::arg("noise") = default_error,
        py::arg("seed") = py::none(), py::arg("array") = "schlumberger", py::arg("ab2") = py::none(),
        py::arg("mn2") = py::none(), py::arg("a") = py::none(), py::arg("n") = py::none(),
        R"(A synthetic sounding: forward()'s curve times exp(noise * N(0, 1)), one draw a
reading from numpy.random.default_rng(seed).  noise is 0 (none) or a relative error
the data files take, 1e-6 to 10.  Returns rhoa as float64.)");

  m.def("read_result", &py_read_result, py::arg("path"),
        R"((ab2, rhoa): the two columns of a result file, as float32.

A field of asterisks (a value that did not fit) reads as NaN.  A file that is not
a result file raises ValueError naming the line.)");

  m.def("read_data", &py_read_data, py::arg("path"), py::kw_only(), py::arg("columns") = py::none(),
        py::arg("array") = "schlumberger", py::arg("error") = default_error,
        R"(The readings of a sounding file, read as vescurve-invert reads it.

Header names and their units (AB/2 (m), App. Res. (Ohm m), err (%)), blanks, tabs,
commas or semicolons, decimal commas, a byte-order mark and CR LF are taken alike;
columns (a str such as "ab2,mn2,rhoa,err" or a list) names them where the file does
not, and error is the error of readings that give none.  Careless input is warned
of as the program warns (errors in percent, repeated readings, another array's
columns).  Returns a dict of arrays named as invert()'s keywords: ab2, rhoa, error,
and mn2 (a finite MN/2) or n where the array has one (readings by their own
electrodes, columns xa, xb, xm and xn: electrodes, an (n, 4) array, for ab2), so that
vescurve.invert(**{k: v for k, v in d.items() if k != "line"}, layers=3) inverts
it; and line, each reading's line in the file.  A file that does not read raises
ValueError naming the line; one that cannot be opened, OSError.)");

  picklable(py::class_<py_line>(m, "Line", "A multi-electrode line file read into one record (vescurve.read_line)"))
      .def_property_readonly("format", [](const py_line& l) { return l.d.meta.format; }, "the reader's name")
      .def_property_readonly("title", [](const py_line& l) { return l.d.meta.title; }, "the file's title, or ''")
      .def_property_readonly("spacing", [](const py_line& l) { return l.d.meta.spacing; },
                             "the unit electrode spacing in m the file gives; 0: none")
      .def_property_readonly("array", [](const py_line& l) { return l.d.meta.array; },
                             "the array the file names ('wenner', 'dipole-dipole', ...); '': none")
      .def_property_readonly("ip_unit", [](const py_line& l) -> py::object {
        if (l.d.meta.ip == ip_unit::none) return py::none();
        return py::str(ip_unit_name(l.d.meta.ip));
      }, "the unit of the IP values: 'mV/V', 'ms', 'mrad', or None")
      .def_property_readonly("electrodes", [](const py_line& l) {
        const auto ne = static_cast<py::ssize_t>(l.d.electrodes.size());
        py::array_t<double> a({ne, py::ssize_t{3}});
        for (py::ssize_t i = 0; i < ne; ++i) {
          const point& p = l.d.electrodes[static_cast<std::size_t>(i)];
          a.mutable_data()[3 * i] = p.x;
          a.mutable_data()[3 * i + 1] = p.y;
          a.mutable_data()[3 * i + 2] = p.z;
        }
        return a;
      }, "the electrodes' places x, y, z in m: electrodes x 3 (float64)")
      .def_property_readonly("readings", [](const py_line& l) { return line_readings(l.d); },
                             R"(the readings in the file's order, a dict of arrays: a, b, m, n (indices into
electrodes, -1 for a remote electrode), resistance (R = V/I in ohm), rhoa
(ohm m, as printed, else K R), ip (in ip_unit), error (relative), NaN where the
file gives none (rhoa NaN: a void reading), and line (the reading's line).)")
      .def("to_survey", [](const py_line& l, std::size_t min_readings, const py::object& drop) {
        line_data d = l.d;
        if (!drop.is_none())
          if (const auto n = drop_readings(d, name_of(drop, "drop")); !n) throw py::value_error("drop: " + n.failure().what);
        const auto s = write_survey(d, min_readings);
        if (!s) throw py::value_error(in_file(l.path, s.failure()));
        return s->text;
      }, py::kw_only(), py::arg("min_readings") = 1, py::arg("drop") = py::none(),
           R"(The readings grouped into stations, as the survey file that invert_profile (and
vescurve-invert --profile) reads: the text vescurve-convert --to survey writes.
Stations of fewer than min_readings readings are left out; drop ("void",
"void,negative", "all", ...) leaves out the readings of those faults first, as
vescurve-convert --drop does.  A line of readings of more than one array's
family is written by each reading's electrodes (xa, xb, xm, xn relative to
its station).  A void reading raises ValueError naming its line.)")
      .def("__len__", [](const py_line& l) { return l.d.readings.size(); })
      .def("__repr__", [](const py_line& l) {
        return "<vescurve.Line: " + l.d.meta.format + ", " + counted(l.d.electrodes.size(), "electrode") + ", " +
               counted(l.d.readings.size(), "reading") + ">";
      });

  m.def("read_line", &py_read_line, py::arg("path"), py::arg("format") = py::none(),
        R"(A multi-electrode line file, as vescurve-convert reads it: the format recognised
from the content, or format one of LINE_FORMATS.  Returns a Line: its
electrodes, readings (NumPy arrays) and the file's metadata, and to_survey().  A
file that does not read raises ValueError naming the file and the line; one that
cannot be opened, OSError.)");
  {
    py::list names;
    for (const auto n : line_format_names()) names.append(py::str(std::string(n)));
    m.attr("LINE_FORMATS") = py::tuple(names);
  }

  m.def("write_result", &py_write_result, py::arg("path"), py::arg("rhoa").none(false),
        R"(Writes the program's 800-byte result file for the 32 SPACINGS, with its rendering: whole or
not at all, through a new file renamed into place.)");
}
