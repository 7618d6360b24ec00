// The skin: an XML skin built into a control tree and laid out, and the skin
// package (a ZIP archive) the skins are read out of.
//
// First byte even: the rest is one skin, built and laid out at two sizes.
// Odd: the rest is a package; its skins are read out and built the same way.

#include <string>

#include "fuzz_input.h"
#include "kit/builder.h"
#include "kit/paint_manager.h"
#include "kit/layout.h"
#include "kit/resource.h"

namespace {

void LayOut(kit::CControlUI* control, int width, int height, int depth) {
    if (control == nullptr || depth > 64 || !kit::HoldsLaidOutChildren(control)) return;
    kit::SIZE content{};
    for (const kit::Placement& placement : kit::LayoutChildren(control, width, height, &content))
        LayOut(placement.control, placement.rect.Width(), placement.rect.Height(), depth + 1);
}

void BuildSkin(const std::string& xml) {
    kit::CPaintManagerUI manager(nullptr);
    std::string why;
    std::unique_ptr<kit::CControlUI> root = kit::CDialogBuilder().Create(xml, nullptr, &manager, &why);
    if (!root) return;
    manager.AttachDialog(std::move(root));
    manager.FindControl("btnPub");
    for (const auto& [width, height] : {std::pair{800, 600}, std::pair{manager.m_initSize.cx, manager.m_initSize.cy}})
        LayOut(manager.GetRoot(), width, height, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view rest = fuzz::AsText(data + 1, size - 1);
    if ((data[0] & 1u) == 0) {
        BuildSkin(std::string(rest));
        return 0;
    }
    kit::CZipPackage package;
    if (!package.Open(rest)) return 0;
    for (const char* entry : {"UserLogin.xml", "publish.xml", "hexmere.xml", "missing.xml"})
        if (std::optional<std::string> xml = package.Read(entry)) BuildSkin(*xml);
    return 0;
}
