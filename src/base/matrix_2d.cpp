// CMatrix2D: post-multiplications, the inverse and the comparisons, each
// change followed by the near-zero snap.
#include "base/matrix_2d.h"

#include <cmath>
#include <initializer_list>

namespace quorvel {

CMatrix2D::CMatrix2D(float a, float b, float tx, float c, float d, float ty)
    : m_a(a), m_b(b), m_tx(tx), m_c(c), m_d(d), m_ty(ty)
{
}

void CMatrix2D::snap()
{
    for (float* e : {&m_a, &m_b, &m_tx, &m_c, &m_d, &m_ty}) {
        if (std::fabs(*e) < kEpsilon) *e = 0;
    }
}

void CMatrix2D::translate(float x, float y)
{
    m_tx += m_a * x + m_b * y;
    m_ty += m_c * x + m_d * y;
    snap();
}

void CMatrix2D::rotate(float radians)
{
    // The sine and cosine are taken in double precision and rounded once, so
    // that every platform turns a layer by exactly the same amount.
    const float s = static_cast<float>(std::sin(static_cast<double>(radians)));
    const float k = static_cast<float>(std::cos(static_cast<double>(radians)));
    const float a = m_a * k + m_b * s;
    const float b = m_b * k - m_a * s;
    const float c = m_c * k + m_d * s;
    const float d = m_d * k - m_c * s;
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
    snap();
}

void CMatrix2D::scale(float sx, float sy)
{
    m_a *= sx;
    m_c *= sx;
    m_b *= sy;
    m_d *= sy;
    snap();
}

void CMatrix2D::multiply(const CMatrix2D& o)
{
    const float a = m_a * o.m_a + m_b * o.m_c;
    const float b = m_a * o.m_b + m_b * o.m_d;
    const float tx = m_a * o.m_tx + m_b * o.m_ty + m_tx;
    const float c = m_c * o.m_a + m_d * o.m_c;
    const float d = m_c * o.m_b + m_d * o.m_d;
    const float ty = m_c * o.m_tx + m_d * o.m_ty + m_ty;
    m_a = a;
    m_b = b;
    m_tx = tx;
    m_c = c;
    m_d = d;
    m_ty = ty;
    snap();
}

CMatrix2D CMatrix2D::inverse(const CMatrix2D& s)
{
    const float det = s.m_a * s.m_d - s.m_b * s.m_c;
    // A collapsed node (a scale of 0) has no inverse; callers then keep
    // working with the matrix itself rather than with infinities.
    if (det == 0) return s;
    CMatrix2D r(s.m_d / det, -s.m_b / det, (s.m_b * s.m_ty - s.m_d * s.m_tx) / det,
                -s.m_c / det, s.m_a / det, (s.m_c * s.m_tx - s.m_a * s.m_ty) / det);
    r.snap();
    return r;
}

bool CMatrix2D::differs(const CMatrix2D& o) const
{
    return std::fabs(m_a - o.m_a) >= kEpsilon || std::fabs(m_b - o.m_b) >= kEpsilon ||
           std::fabs(m_tx - o.m_tx) >= kEpsilon || std::fabs(m_c - o.m_c) >= kEpsilon ||
           std::fabs(m_d - o.m_d) >= kEpsilon || std::fabs(m_ty - o.m_ty) >= kEpsilon;
}

bool CMatrix2D::sameLinearPart(const CMatrix2D& o) const
{
    return std::fabs(m_a - o.m_a) < kEpsilon && std::fabs(m_b - o.m_b) < kEpsilon &&
           std::fabs(m_c - o.m_c) < kEpsilon && std::fabs(m_d - o.m_d) < kEpsilon;
}

}  // namespace quorvel
