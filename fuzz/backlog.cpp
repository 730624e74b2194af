// Fuzz target: any bytes as the payload of a saved backlog, read the way a
// slot load reads item 31, then every page shown in the page view, stepping
// back to the oldest and forward past the newest.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "save/serializer.h"
#include "text/backlog.h"
#include "text/font_cache.h"
#include "text/font_renderer.h"
#include "text/linkable_text_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvel;
    CSerializer reader;
    if (reader.attach(CMemory::FromBytes(std::vector<uint8_t>(data, data + size)))) return 0;
    CBackLog backlog;
    reader.object(31, backlog);
    static CFontCache fonts;
    auto layer = std::make_shared<CLinkableTextLayer>(std::make_shared<CFontRenderer>(fonts));
    layer->setCharset(CFontRenderer::kUtf8);
    if (backlog.openPageView(layer)) return 0;
    for (size_t i = 0; i <= backlog.pageCount() && !backlog.stepPageView(true, false); ++i)
        if (backlog.firstShown() == 0) break;
    for (size_t i = 0; i <= backlog.pageCount() + 1; ++i)
        if (backlog.stepPageView(false, true)) break;
    backlog.closeView();
    return 0;
}
