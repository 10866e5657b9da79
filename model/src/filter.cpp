// The 70-point filter as a constant.
#include <bit>
#include <cstdint>

#include "vescurve/model.h"

namespace vescurve {

namespace {

// The 70 coefficients as IEEE single-precision bit patterns, so that no
// decimal conversion can move one.  They alternate in sign up to entry 44,
// peak at entry 47 (4.149125) and sum to 1.0000001.
constexpr std::uint32_t fd[70] = {
    0xB7BAA0C2u, 0x3856AF77u, 0xB88B9E48u, 0x38B59932u,
    0xB8EC3378u, 0x39199C5Au, 0xB947CC51u, 0x3981EFBEu,
    0xB9A9016Bu, 0x39DBD25Fu, 0xBA0EF56Bu, 0x3A39F174u,
    0xBA71DA29u, 0x3A9D4931u, 0xBACC940Cu, 0x3B050B95u,
    0xBB2D0C8Cu, 0x3B6114BEu, 0xBB926104u, 0x3BBE6453u,
    0xBBF7A376u, 0x3C210C8Au, 0xBC51790Du, 0x3C883A76u,
    0xBCB13071u, 0x3CE67755u, 0xBD15E192u, 0x3D42F277u,
    0xBD7D9049u, 0x3DA4E70Eu, 0xBDD67C62u, 0x3E0B7D5Au,
    0xBE356F34u, 0x3E6BFF50u, 0xBE997E09u, 0x3EC7AF67u,
    0xBF01EC3Au, 0x3F2928E0u, 0xBF5C81FDu, 0x3F900F4Bu,
    0xBFBCF502u, 0x3FF87CB5u, 0xC020C10Bu, 0x403C2517u,
    0xC0125184u, 0xBF36AFE0u, 0x4084C5A2u, 0xC0144913u,
    0xBFD7E729u, 0xBEA4B620u, 0x3F308BE3u, 0x3F3106B3u,
    0x3F0AC32Du, 0x3EA4FAB0u, 0x3E42E7F4u, 0x3DCC3C55u,
    0x3D5D7144u, 0x3CDE1475u, 0x3C694BEAu, 0x3BE62A16u,
    0x3B6EC976u, 0x3AEA2570u, 0x3A71A76Eu, 0x39EC7501u,
    0x39737654u, 0x38EE18D7u, 0x3874D934u, 0x37EF7880u,
    0x377611B8u, 0x37734D50u,
};

constexpr std::uint32_t ratio_bits = 0x3FA12478u;  // 10^(1/10)
constexpr std::uint32_t shift_bits = 0x414AA0A3u;  // 5.5 ln 10

constexpr filter make_ym10() {
  filter f{};
  f.nc = 70;
  f.ratio = std::bit_cast<float>(ratio_bits);
  f.shift = std::bit_cast<float>(shift_bits);
  for (std::int32_t l = 0; l < f.nc; ++l) f.coef[l] = std::bit_cast<float>(fd[l]);
  return f;
}

}  // namespace

constinit const filter ym10_filter = make_ym10();

}  // namespace vescurve
