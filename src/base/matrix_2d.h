// CMatrix2D: a 2x3 affine matrix, x' = a*x + b*y + tx, y' = c*x + d*y + ty.
// Every change snaps elements below 2^-23 in magnitude to exactly 0, so
// rotations by whole quarter turns stay exact.
#pragma once

namespace quorvel {

class CMatrix2D {
public:
    static constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23

    CMatrix2D() = default;
    CMatrix2D(float a, float b, float tx, float c, float d, float ty);

    float a() const { return m_a; }
    float b() const { return m_b; }
    float tx() const { return m_tx; }
    float c() const { return m_c; }
    float d() const { return m_d; }
    float ty() const { return m_ty; }

    // Post-multiplications: this = this * T, this * R(radians), this * S.
    void translate(float x, float y);
    void rotate(float radians);
    void scale(float sx, float sy);
    // this = this * other (used to put the window fit in front of a tree).
    void multiply(const CMatrix2D& other);
    // The inverse of source; an unchanged copy when its determinant is 0.
    static CMatrix2D inverse(const CMatrix2D& source);

    void map(float x, float y, float& outX, float& outY) const
    {
        outX = m_a * x + m_b * y + m_tx;
        outY = m_c * x + m_d * y + m_ty;
    }

    // Some element pair differs by 2^-23 or more.
    bool differs(const CMatrix2D& other) const;
    // a, b, c and d each differ by less than 2^-23.
    bool sameLinearPart(const CMatrix2D& other) const;
    // No rotation and no scaling: a = d = 1, b = c = 0.
    bool isTranslation() const { return m_a == 1 && m_b == 0 && m_c == 0 && m_d == 1; }

private:
    void snap();

    float m_a = 1, m_b = 0, m_tx = 0, m_c = 0, m_d = 1, m_ty = 0;
};

}  // namespace quorvel
