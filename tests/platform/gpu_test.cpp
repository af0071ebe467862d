/*
 * Checks the decision whether a machine renders on a GPU, using made-up machines. FakeMachine
 * turns each row of the table into a temporary tree with dev and sys folders and a fixed set of
 * variables, and offers them as a GpuProbe. The test passes that probe to gpu_renders and compares
 * the answer with the row. Since the probe carries its own roots and variable lookup, a row can
 * describe hardware the host lacks.
 */
#include "platform/gpu.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace vozor::platform {
namespace {

namespace fs = std::filesystem;

// A device node under dev/dri; `driver` is where sys/class/drm/<node>/device/driver points,
// empty for no sys entry.
struct Node {
    std::string name;
    std::string driver;
};

// The table fills these fields by position, so reordering them changes what its rows mean.
struct MachineCase {
    const char* what;
    std::vector<Node> nodes;
    bool nvidia = false;
    std::map<std::string, std::string> env;
    bool renders = false;
};

class FakeMachine {
public:
    explicit FakeMachine(const MachineCase& c) {
        std::string pattern = (fs::temp_directory_path() / "vozor-gpu.XXXXXX");
        root_ = ::mkdtemp(pattern.data());
        fs::create_directories(root_ / "dev");
        fs::create_directories(root_ / "sys/class/drm");
        for (const Node& node : c.nodes) {
            // Made only when there is a node, so that the row without nodes really has no dev/dri
            // folder.
            fs::create_directories(root_ / "dev/dri");
            // A one-byte regular file stands for the device node, since making a real one needs
            // privileges.
            std::ofstream(root_ / "dev/dri" / node.name).put('\0');
            if (!node.driver.empty()) {
                const fs::path device = root_ / "sys/class/drm" / node.name / "device";
                fs::create_directories(device);
                // The link's target does not exist, so the driver can be learned only from the
                // link's own text, whose last part is its name, such as "i915".
                fs::create_directory_symlink("../../../bus/drivers/" + node.driver,
                                             device / "driver");
            }
        }
        if (c.nvidia) {
            std::ofstream(root_ / "dev/nvidiactl").put('\0');
        }
        probe_.dev_root = root_ / "dev";
        probe_.sys_root = root_ / "sys";
        // The lambda owns a copy of the variables. An unset name gives nullopt, which stays
        // distinct from a variable set to an empty string.
        probe_.env = [env = c.env](const char* name) -> std::optional<std::string> {
            const auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    }
    ~FakeMachine() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    FakeMachine(const FakeMachine&) = delete;
    FakeMachine& operator=(const FakeMachine&) = delete;

    const GpuProbe& probe() const { return probe_; }

private:
    fs::path root_;
    GpuProbe probe_;
};

TEST(Gpu, RendersWhereADeviceDrawsAndNoSoftwareRendererIsNamed) {
    const std::vector<Node> intel = {{"card0", "i915"}, {"renderD128", "i915"}};
    // The rows pair near opposites: vgem's node alone does not count, but a GPU's beside it does;
    // "1" and "True" switch to software, but "0" does not. The "True" row also has NVIDIA's node,
    // so the variable must outweigh both signs of a GPU.
    const std::vector<MachineCase> cases = {
        {"no /dev/dri", {}, false, {}, false},
        {"a card node without a render node", {{"card0", "bochs-drm"}}, false, {}, false},
        {"a render node", intel, false, {}, true},
        {"a render node without its sys entry", {{"renderD128", ""}}, false, {}, true},
        {"vgem's render node alone", {{"renderD128", "vgem"}}, false, {}, false},
        {"vgem's and a GPU's", {{"renderD128", "vgem"}, {"renderD129", "amdgpu"}}, false, {}, true},
        {"NVIDIA's control node, no render node", {}, true, {}, true},
        {"LIBGL_ALWAYS_SOFTWARE=1", intel, false, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, false},
        {"LIBGL_ALWAYS_SOFTWARE=True", intel, true, {{"LIBGL_ALWAYS_SOFTWARE", "True"}}, false},
        {"LIBGL_ALWAYS_SOFTWARE=0", intel, false, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true},
        {"GALLIUM_DRIVER=llvmpipe", intel, false, {{"GALLIUM_DRIVER", "llvmpipe"}}, false},
        {"GALLIUM_DRIVER=softpipe", intel, false, {{"GALLIUM_DRIVER", "softpipe"}}, false},
        {"GALLIUM_DRIVER names a GPU's", intel, false, {{"GALLIUM_DRIVER", "iris"}}, true},
    };
    for (const MachineCase& c : cases) {
        const FakeMachine machine(c);
        EXPECT_EQ(gpu_renders(machine.probe()), c.renders) << c.what;
    }
}

}  // namespace
}  // namespace vozor::platform
