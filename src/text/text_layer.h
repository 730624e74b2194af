// CTextLayer: a message layer. Text handed to it becomes a tree of lines,
// blocks (one unit of text with its ruby) and characters, each character a
// display object holding one glyph. The layer wraps lines, keeps prohibited
// characters off line heads and ends, indents after opening brackets, places
// ruby over its base, aligns and stacks lines, and runs the character tweens
// that show and clear text.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <map>
#include <vector>

#include "layer/display_object.h"
#include "text/font_property.h"
#include "text/font_renderer.h"

namespace quorvel {

class IGraphicsRenderer;

class CTextLayer : public CDisplayObject {
public:
    // One character-tween definition (scetween).
    struct CTweenInfo {
        enum Target : int32_t { kX = 0, kY = 1, kAlpha = 2, kXScale = 3, kYScale = 4, kRotate = 5, kNothing = 6 };
        int32_t target = kNothing;
        bool entire = false;  // each block instead of each character
        int32_t ease = 0;
        float diff = 0;       // internal units: alpha and scales already divided
        int32_t time = 0;
        int32_t delay = 0;    // ms per step of the order
        bool randomDelay = false;
        bool out = false;     // moves away from the value instead of towards it
    };

    class COneLine : public CDisplayObject {
    public:
        class COneBlock : public CDisplayObject {
        public:
            enum Flags : int32_t { kHeadProhibited = 1, kFootProhibited = 2, kOpensIndent = 4, kClosesIndent = 8 };

            class COneChar : public CDisplayObject {
            public:
                float getWidth() const override { return m_glyph.rect.getWidth(); }
                float getHeight() const override { return m_glyph.rect.getHeight(); }
                void onUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
                void onDraw(const CMatrix2D& world, float alpha, int32_t flags) override;
                void setScene(CScene* scene) override;

                int32_t index = 0;
                float x = 0;   // inside the block, as laid out
                float y = 0;
                float advance = 0;
                float charAlpha = 1, charXScale = 1, charYScale = 1, charRotate = 0;
                CFontRenderer::CClippedSurface m_glyph;
                // Draws the glyph when the character is turned or scaled; none
                // when the layer has no renderer.
                std::shared_ptr<IDisplayObject> glyphLayer;
                IGraphicsRenderer* drawing = nullptr;
            };

            void onUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
            void onDraw(const CMatrix2D& world, float alpha, int32_t flags) override;
            void setScene(CScene* scene) override;

            float advance = 0;
            float thickness = 0;
            float x = 0;
            float yOffset = 0;
            int32_t flags = 0;
            std::vector<std::shared_ptr<COneChar>> chars;
            std::vector<std::shared_ptr<COneChar>> rubyChars;
            float entireAlpha = 1, entireXScale = 1, entireYScale = 1, entireRotate = 0;
            uint32_t style = 0;
            // An empty block that holds a line's indent.
            bool isIndent = false;
            std::shared_ptr<IDisplayObject> attached;
        };

        void onUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
        void onDraw(const CMatrix2D& world, float alpha, int32_t flags) override;
        void setScene(CScene* scene) override;

        float advance = 0;
        float thickness = 0;
        int32_t charCount = 0;
        std::vector<std::shared_ptr<COneBlock>> blocks;
        std::shared_ptr<IDisplayObject> attached;
    };
    using COneBlock = COneLine::COneBlock;
    using COneChar = COneBlock::COneChar;

    // The glyphs come from renderer; with a software renderer each character
    // draws through an image layer of it.
    explicit CTextLayer(std::shared_ptr<CFontRenderer> renderer, IGraphicsRenderer* drawing = nullptr);
    ~CTextLayer() override;

    void onUpdate(const CMatrix2D& world, float alpha, int32_t flags) override;
    void onDraw(const CMatrix2D& world, float alpha, int32_t flags) override;
    // The lines, blocks, characters and attached objects join the scene with
    // the layer; its tweens run in the scene's registry (a layer outside any
    // scene shows its tweens' end values at once).
    void setScene(CScene* scene) override;

    virtual float maxLineAdvance() const;
    virtual float currentBottom() const;
    virtual Encoding getCharset() const { return m_charset; }
    virtual void setCharset(Encoding charset);
    virtual void setProhibit(const std::set<std::string>& head, const std::set<std::string>& foot);
    virtual void resetProhibit();
    virtual void setIndent(const std::map<std::string, std::string>& pairs, int32_t range, bool nest);
    // True when the page overflowed (the block is then deleted).
    virtual bool placeBlock(std::shared_ptr<COneBlock> block);
    // The charCount after the text, -1 when a unit is wider than the line
    // (dropped), -2 when the page is full; stop is the byte where adding stopped.
    virtual int32_t addText(const std::string& text, size_t& stop);
    virtual int32_t addText(const std::string& text);
    virtual int32_t addUnit(const std::string& text, const std::string& ruby);
    virtual void newLine(bool onlyIfNotEmpty);
    virtual void attachGlyph(std::shared_ptr<IDisplayObject> glyph);
    virtual void clearText(const std::vector<CTweenInfo>& tweens);
    virtual void clearTextNow();
    virtual void showTweens(const std::vector<CTweenInfo>& tweens, bool onlyNew);
    virtual void finishTweens();
    virtual void finishTweensAndRelayout();
    virtual bool inTweensDone() const;
    virtual bool outTweensDone() const;
    virtual std::shared_ptr<COneLine> makeLine();
    virtual std::shared_ptr<COneBlock> makeBlock(const std::string& text, const std::string& ruby);
    virtual std::shared_ptr<COneChar> makeChar(uint32_t code, bool isRuby);
    virtual void layout();
    // Characters from shownCount on, in print order.
    virtual std::vector<std::shared_ptr<COneChar>> collectOrder();

    CFontProperty& property() { return m_property; }
    const CFontProperty& property() const { return m_property; }
    void setProperty(const CFontProperty& property) { m_property = property; }
    const std::vector<std::shared_ptr<COneLine>>& lines() const { return m_lines; }
    int32_t currentLine() const { return m_currentLine; }
    float usedHeight() const { return m_usedHeight; }
    int32_t charCount() const { return m_charCount; }
    bool isLaidOut() const { return m_laidOut; }
    const std::vector<float>& indentStack() const { return m_indentStack; }
    const std::set<std::string>& headProhibited() const { return m_headProhibited; }
    const std::set<std::string>& footProhibited() const { return m_footProhibited; }
    std::vector<std::shared_ptr<IDisplayObject>>& attachedObjects() { return m_attached; }
    // Length in bytes of the character starting at text[position] in the
    // layer's charset (at least 1, never past the end).
    size_t characterLength(const std::string& text, size_t position) const;

protected:
    // Gives a new character its index, glyph, advance and the looks of the
    // current property set (what makeChar does to the character it makes).
    void initChar(COneChar& c, uint32_t code, bool isRuby);
    void finishLine(COneLine& line);
    std::shared_ptr<COneBlock> makeIndentBlock(float width);
    void appendToLine(COneLine& line, std::shared_ptr<COneBlock> block);
    void startNextLine();
    bool lineHoldsNoText(const COneLine& line) const;
    void drawChildren(const CMatrix2D& world, float alpha, bool drawing);

    CFontProperty m_property;
    std::shared_ptr<CFontRenderer> m_renderer;
    IGraphicsRenderer* m_drawing;
    Encoding m_charset = CFontRenderer::kShiftJis;
    std::set<std::string> m_headProhibited;
    std::set<std::string> m_footProhibited;
    std::map<std::string, std::string> m_indentPairs;
    int32_t m_indentRange = 0;
    bool m_indentNest = false;
    std::vector<float> m_indentStack;
    std::vector<std::string> m_closeStack;
    CTweenRegistry* tweenRegistry() const { return m_scene ? &m_scene->tweens() : nullptr; }

    std::vector<std::shared_ptr<COneLine>> m_lines;
    int32_t m_currentLine = 0;
    float m_usedHeight = 0;
    int32_t m_charCount = 0;
    int32_t m_shownCount = 0;
    bool m_laidOut = false;
    bool m_afterBreak = false;
    bool m_pulling = false;
    std::set<int> m_inTweens;
    std::set<int> m_outTweens;
    std::vector<std::shared_ptr<IDisplayObject>> m_attached;
    // Text released by clearText that stays drawn while its out tweens run.
    std::vector<std::shared_ptr<COneLine>> m_leaving;
};

}  // namespace quorvel
