// TPoint and TRect: the point and rectangle values of the layer tree. Rectangle
// edges are inclusive: right = left + width - 1, bottom = top + height - 1.
#pragma once

namespace quorvel {

template <typename T>
class TPoint {
public:
    TPoint() = default;
    TPoint(T x, T y) : m_x(x), m_y(y) {}
    T getX() const { return m_x; }
    T getY() const { return m_y; }
    void setX(T x) { m_x = x; }
    void setY(T y) { m_y = y; }
    bool operator==(const TPoint&) const = default;

private:
    T m_x{};
    T m_y{};
};

template <typename T>
class TRect {
public:
    TRect() = default;
    TRect(T left, T top, T width, T height)
        : m_left(left), m_top(top), m_width(width), m_height(height),
          m_right(left + width - 1), m_bottom(top + height - 1) {}
    virtual ~TRect() = default;

    virtual T getLeft() const { return m_left; }
    virtual T getTop() const { return m_top; }
    virtual T getWidth() const { return m_width; }
    virtual T getHeight() const { return m_height; }
    virtual T getRight() const { return m_right; }
    virtual T getBottom() const { return m_bottom; }
    virtual T getArea() const { return m_width * m_height; }
    // keepWidth true moves the rectangle; false keeps the opposite edge.
    virtual void setLeft(T value, bool keepWidth)
    {
        m_left = value;
        if (keepWidth) m_right = value + m_width - 1;
        else m_width = m_right - value + 1;
    }
    virtual void setLeft(T value) { setLeft(value, false); }
    virtual void setTop(T value, bool keepHeight)
    {
        m_top = value;
        if (keepHeight) m_bottom = value + m_height - 1;
        else m_height = m_bottom - value + 1;
    }
    virtual void setTop(T value) { setTop(value, false); }
    virtual void setRight(T value, bool keepWidth)
    {
        m_right = value;
        if (keepWidth) m_left = value - m_width + 1;
        else m_width = value - m_left + 1;
    }
    virtual void setRight(T value) { setRight(value, false); }
    virtual void setBottom(T value, bool keepHeight)
    {
        m_bottom = value;
        if (keepHeight) m_top = value - m_height + 1;
        else m_height = value - m_top + 1;
    }
    virtual void setBottom(T value) { setBottom(value, false); }
    virtual void setWidth(T value)
    {
        m_width = value;
        m_right = m_left + value - 1;
    }
    virtual void setHeight(T value)
    {
        m_height = value;
        m_bottom = m_top + value - 1;
    }

    // The all-zero rectangle stands for "no rectangle" where one is optional.
    bool isEmpty() const { return m_left == 0 && m_top == 0 && m_width == 0 && m_height == 0; }
    bool operator==(const TRect& other) const
    {
        return m_left == other.m_left && m_top == other.m_top && m_width == other.m_width &&
               m_height == other.m_height && m_right == other.m_right && m_bottom == other.m_bottom;
    }

private:
    T m_left{};
    T m_top{};
    T m_width{};
    T m_height{};
    T m_right{};
    T m_bottom{};
};

using CRect = TRect<int>;
using CRectF = TRect<float>;
using CPoint = TPoint<int>;
using CPointF = TPoint<float>;

}  // namespace quorvel
