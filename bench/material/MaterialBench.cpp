// Materials on an offscreen Mesa context.
// - Sorting 10,000 materials of 50 renderers with CMaterial::sortsBefore,
//   against sorting their (sort key, pointer) pairs: target at most 3 times.
// - Committing a pass of 12 bindings per draw, against the same 12 uniform
//   calls from a prepared array: target at most 1.3 times.
// - Building 200 renderers of 4 techniques (one pass each, parameters bound
//   automatically) through the manager's begin/end, against
//   CMaterialRenderer::allocate of the same finished tables: target at most
//   5 times.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "../BenchGLContext.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

// Times three material paths (sorting, committing a pass, building renderers), each next to a
// reference that does the bare work by hand. The function-local statics behind setup() and
// buildSetup() hold the driver, renderers, materials and shaders, so they are made once, outside
// the timed loops, and shared by the benchmarks. Without a driver their lists stay empty, and each
// benchmark tests the driver before it touches them. The benchmarks also share the driver's
// current material and the manager's renderers, so each one puts back what it set or registered
// there before it returns.
constexpr u32 RENDERERS = 50;
constexpr u32 MATERIALS = 10000;
constexpr u16 BINDINGS = 12;

struct SSetup
{
    SSetup()
    {
        // The member initialisers have already run here, so a null driver leaves both vectors
        // empty. Code that calls materials.front() must therefore check the driver first.
        if (!driver)
            return;
        // A fixed seed gives the same sequence on every run, so the renderer choices and values,
        // and with them the sorting input, are repeatable.
        std::mt19937 random(7);
        for (u32 r = 0; r < RENDERERS; ++r)
            renderers.push_back(makeRenderer(r));
        for (u32 m = 0; m < MATERIALS; ++m) {
            // The random pick spreads the materials over the renderers, about 200 each, and leaves
            // neighbours in the list mostly on different renderers.
            auto material = CMaterial::allocate(renderers[random() % RENDERERS]);
            // Distinct values, so that most keys differ and ties are rare.
            material->setParameter(0, 0, core::vector4d<f32>(f32(random() % 1000) / 7.f, 0.f, 0.f, 1.f));
            material->setParameter(1, 0, core::vector4d<f32>(f32(random() % 1000) / 3.f, 1.f, 0.f, 1.f));
            // The result is dropped. Asking here puts the first request for each key into the
            // setup and not into a timed loop.
            material->getHashCode();
            materials.push_back(material);
        }
    }

    // One technique of one pass binding 12 float4 parameters to the 12
    // vec4 uniforms of its own program.
    boost::intrusive_ptr<CMaterialRenderer> makeRenderer(u32 index)
    {
        std::string vs = "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\n";
        std::string sum = "vec4(0.0)";
        for (u32 u = 0; u < BINDINGS; ++u) {
            vs += "uniform vec4 u" + std::to_string(u) + ";\n";
            // Each uniform enters the sum that feeds gl_Position. A GLSL compiler may remove a
            // uniform that has no effect, and the pass would then have fewer than 12 bindings.
            sum += " + u" + std::to_string(u);
        }
        vs += "void main() { gl_Position = WorldViewProjection * vec4(Vertex, 1.0) + 0.001 * (" + sum + "); }\n";
        // Only the last digit of the index reaches the colour: renderer 23 writes 3.0 / 10.0. The
        // name built from the full index is what differs for each renderer.
        const std::string fs = "void main() { gl_FragColor = vec4(" + std::to_string(index % 10) + ".0 / 10.0); }\n";
        const std::string name = "bench.material." + std::to_string(index);
        boost::intrusive_ptr<IShader> shader =
            driver->getGLSLShaderManager()->createShaderFromSource(name.c_str(), vs.c_str(), fs.c_str());
        // Sized once and never grown, because the pointers list keeps the addresses of its
        // elements and a reallocation would leave them dangling.
        std::vector<SShaderParameterDef> defs(BINDINGS);
        std::vector<const SShaderParameterDef*> pointers;
        std::vector<u16> entries;
        for (u16 u = 0; u < BINDINGS; ++u) {
            // The name must match the uniform's name in the source above, and its number must be
            // the parameter's index, since the entries below are read back from it.
            defs[u].Name = core::SSharedString(("u" + std::to_string(u)).c_str());
            defs[u].Semantic = ESPT_CONSTANT;
            defs[u].ValueType = ESPVT_FLOAT4;
            defs[u].ArraySize = 1;
            // Byte offset in the value block: a float4 takes 16 bytes, so u3 starts at 48 and u11
            // ends at 192, the block size passed to allocate.
            defs[u].Offset = 16u * u;
            pointers.push_back(&defs[u]);
        }
        // The program's bindable uniforms in its order, bound by name.
        for (u8 stage = 0; shader && stage < 2; ++stage) {
            const IShader::SParameterGroup& g = shader->getParameterGroup(stage);
            // Starts past the driver-filled definitions. The number after the first letter is the
            // parameter index, so "u11" gives 11. A name without digits there, such as the
            // matrix's, would make std::stoi throw, so such names have to lie below
            // DriverFilledCount.
            for (u16 i = g.DriverFilledCount; i < g.Count; ++i)
                entries.push_back(u16(std::stoi(g.Definitions[i].Name.c_str() + 1)));
        }
        CMaterialRenderer::SPassDesc pass;
        pass.Shader = shader;
        // Kept in step with the loop above: a null shader adds no entries, so the pass must not
        // announce any.
        pass.HasBindings = shader != nullptr;
        // Holds only a pointer to the local pass, which has to stay alive until allocate returns.
        CMaterialRenderer::STechniqueDesc technique{"main", 1, &pass};
        return CMaterialRenderer::allocate(driver, u16(100 + index), name.c_str(), &technique, 1, BINDINGS,
                                           pointers.data(), 16u * BINDINGS, u16(entries.size()), entries.data());
    }

    // Declared first because driver is read from it. Members are destroyed in reverse order, so
    // the materials and renderers release their references before the context goes.
    benchgl::SContext context{64, 64};
    CDesktopGLSLDriver* driver = context.driver;
    std::vector<boost::intrusive_ptr<CMaterialRenderer>> renderers;
    std::vector<boost::intrusive_ptr<CMaterial>> materials;
};

SSetup& setup()
{
    // Built on the first call, so the cost of the context and of the shaders falls before the
    // caller's timed loop.
    static SSetup s;
    return s;
}

void BM_SortMaterials(benchmark::State& state)
{
    SSetup& s = setup();
    if (!s.driver) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // Lives outside the loop so that clear() keeps its capacity and only the first iteration
    // allocates.
    std::vector<CMaterial*> order;
    for (auto _ : state) {
        // Refilled in each iteration, since sorting the already sorted list again would measure a
        // different case. The refill is part of the measured time, as it is in the reference.
        order.clear();
        for (const auto& m : s.materials)
            order.push_back(m.get());
        // Each comparison goes through two pointers to the materials, whereas the reference finds
        // the keys in the array itself.
        std::sort(order.begin(), order.end(), [](CMaterial* a, CMaterial* b) { return CMaterial::sortsBefore(*a, *b); });
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_SortMaterials);

// Reference: the same materials as (key, pointer) pairs.
void BM_SortKeyPointerPairs(benchmark::State& state)
{
    SSetup& s = setup();
    if (!s.driver) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<std::pair<u32, CMaterial*>> order;
    for (auto _ : state) {
        order.clear();
        for (const auto& m : s.materials)
            order.emplace_back(m->getHashCode(), m.get());
        // Pairs compare by key first and by pointer only when the keys are equal.
        std::sort(order.begin(), order.end());
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_SortKeyPointerPairs);

void BM_CommitPass(benchmark::State& state)
{
    SSetup& s = setup();
    if (!s.driver) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    // Set once before the loop, so only the commit is timed.
    s.driver->setMaterial(s.materials.front(), 0);
    for (auto _ : state)
        s.driver->commitMaterialFirstRun(0);
    // Takes the material off the driver again, so the next benchmark does not start with it.
    s.driver->setMaterial(nullptr, 0);
}
BENCHMARK(BM_CommitPass);

// Reference: the same 12 uniform uploads from a prepared array.
void BM_UniformCallsFromArray(benchmark::State& state)
{
    SSetup& s = setup();
    if (!s.driver) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    CMaterial& material = *s.materials.front();
    // Uniform uploads go to the program in use, so the material is set before the loop and taken
    // off only after it.
    s.driver->setMaterial(s.materials.front(), 0);
    const CMaterialRenderer::SRenderPass& pass = material.getRenderer()->getPass(0, 0);
    const IShader::SParameterGroup* groups[2] = {&pass.Shader->getParameterGroup(0), &pass.Shader->getParameterGroup(1)};
    std::vector<std::pair<GLint, const GLfloat*>> prepared;
    // Resolves each ordinary binding to a location and a value address ahead of the loop. The top
    // bit of ShaderParameter picks the group and the low 15 bits the definition: 0x8003 means
    // definition 3 of group 1. The addresses point into the material's own block, so the material
    // has to outlive the list.
    for (const SShaderParameterBinding* b = pass.ordinaryBegin(); b != pass.specialBegin(); ++b)
        prepared.emplace_back(groups[b->ShaderParameter >> 15]->Definitions[b->ShaderParameter & 0x7FFF].Location,
                              reinterpret_cast<const GLfloat*>(material.getParameterBlock() +
                                                               material.getParameterDef(b->Parameter)->Offset));
    auto& gl = s.driver->gl();
    for (auto _ : state)
        for (const auto& p : prepared)
            gl.Uniform4fv(p.first, 1, p.second);
    s.driver->setMaterial(nullptr, 0);
}
BENCHMARK(BM_UniformCallsFromArray);

constexpr u32 BUILT_RENDERERS = 200;
constexpr u8 BUILT_TECHNIQUES = 4;

// Four programs of three vec4 uniforms each, one per technique, and the
// renderer names.
struct SBuildSetup
{
    SBuildSetup()
    {
        // Calling setup() in here means its static is finished first and destroyed last, so the
        // shaders held below are released while the context still exists.
        if (!setup().driver)
            return;
        CDesktopGLSLDriver* driver = setup().driver;
        for (u32 t = 0; t < BUILT_TECHNIQUES; ++t) {
            // The technique number ends each uniform name, so no two programs share one: technique
            // 2 has a2, b2 and c2, and the four together have 12 names.
            const std::string k = std::to_string(t);
            const std::string vs = "attribute vec3 Vertex;\nuniform mat4 WorldViewProjection;\n"
                                   "uniform vec4 a" + k + ";\nuniform vec4 b" + k + ";\nuniform vec4 c" + k + ";\n"
                                   "void main() { gl_Position = WorldViewProjection * vec4(Vertex, 1.0)"
                                   " + 0.001 * (a" + k + " + b" + k + " + c" + k + "); }\n";
            shaders.push_back(driver->getGLSLShaderManager()->createShaderFromSource(
                ("bench.build." + k).c_str(), vs.c_str(), "void main() { gl_FragColor = vec4(1.0); }\n"));
            techniqueNames.push_back("technique" + k);
        }
        for (u32 r = 0; r < BUILT_RENDERERS; ++r)
            names.push_back("bench.built." + std::to_string(r));
    }

    // Builds one renderer through begin/end; its id.
    u16 build(CMaterialRendererManager& manager, u32 index) const
    {
        // The calls must nest: each technique is opened, given its pass and closed before the
        // next, and the renderer is closed last. The returned id is what the caller needs to
        // remove the renderer again.
        manager.beginMaterialRenderer(names[index].c_str(), true);
        for (u8 t = 0; t < BUILT_TECHNIQUES; ++t) {
            manager.beginTechnique(techniqueNames[t].c_str(), true);
            manager.addRenderPass(shaders[t], detail::renderpass::SRenderState());
            manager.endTechnique(true, 0);
        }
        return manager.endMaterialRenderer();
    }

    std::vector<boost::intrusive_ptr<IShader>> shaders;
    std::vector<std::string> techniqueNames;
    std::vector<std::string> names;
};

SBuildSetup& buildSetup()
{
    static SBuildSetup s;
    return s;
}

void BM_BuildRenderers(benchmark::State& state)
{
    SSetup& s = setup();
    if (!s.driver) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SBuildSetup& b = buildSetup();
    CMaterialRendererManager& manager = *s.driver->getMaterialRendererManager();
    std::vector<u16> ids(BUILT_RENDERERS);
    for (auto _ : state) {
        for (u32 r = 0; r < BUILT_RENDERERS; ++r)
            ids[r] = b.build(manager, r);
        // The removal is left out of the time, but it has to happen in every iteration because the
        // next one registers the same 200 names again.
        state.PauseTiming();
        for (u16 id : ids)
            manager.removeMaterialRenderer(id, true);
        state.ResumeTiming();
    }
    // Counts renderers and not iterations, so the rate can be compared directly with the
    // reference's.
    state.SetItemsProcessed(state.iterations() * BUILT_RENDERERS);
}
BENCHMARK(BM_BuildRenderers);

// Reference: allocating renderers from the finished tables of one built
// renderer (definitions, technique and pass records, binding entries).
void BM_AllocateFinishedRenderers(benchmark::State& state)
{
    SSetup& s = setup();
    if (!s.driver) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    SBuildSetup& b = buildSetup();
    CMaterialRendererManager& manager = *s.driver->getMaterialRendererManager();
    const u16 id = b.build(manager, 0);
    // This reference keeps the renderer alive while the tables below point at its definitions,
    // names and values.
    const boost::intrusive_ptr<CMaterialRenderer> built = manager.getMaterialRenderer(id);
    if (!built) {
        state.SkipWithError("the renderer could not be built");
        return;
    }
    std::vector<const SShaderParameterDef*> definitions;
    for (u16 p = 0; p < built->getParameterCount(); ++p)
        definitions.push_back(built->getParameterDef(p));
    // The outer vector gets its full size at once, and each inner one is filled before its data()
    // is stored in a technique record, so the stored pointers stay valid.
    std::vector<std::vector<CMaterialRenderer::SPassDesc>> passes(built->getTechniqueCount());
    std::vector<CMaterialRenderer::STechniqueDesc> techniques;
    std::vector<u16> entries;
    for (u8 t = 0; t < built->getTechniqueCount(); ++t) {
        const CMaterialRenderer::STechnique& technique = built->getTechnique(t);
        for (u8 p = 0; p < technique.PassCount; ++p) {
            const CMaterialRenderer::SRenderPass& pass = technique.Passes[p];
            CMaterialRenderer::SPassDesc desc;
            desc.RenderState = pass.RenderState;
            desc.Shader = pass.Shader;
            // A null index table means a pass without bindings. It adds no entries either, so the
            // flat list stays in step with the flags.
            desc.HasBindings = pass.ParameterIndices != nullptr;
            passes[t].push_back(desc);
            if (pass.ParameterIndices) {
                const u16 count = CMaterialRenderer::getBindableParameterCount(pass.Shader.get());
                // The entries of all passes go into one list, technique by technique and pass by
                // pass. The index table carries no length, so the count is taken from the shader.
                entries.insert(entries.end(), pass.ParameterIndices, pass.ParameterIndices + count);
            }
        }
        techniques.push_back({technique.Name.c_str(), technique.PassCount, passes[t].data()});
    }
    for (auto _ : state) {
        for (u32 r = 0; r < BUILT_RENDERERS; ++r) {
            // The pointer leaves scope in every round, so giving up the renderer is part of the
            // measured time.
            boost::intrusive_ptr<CMaterialRenderer> renderer = CMaterialRenderer::allocate(
                s.driver, u16(1000 + r), b.names[r].c_str(), techniques.data(), u8(techniques.size()),
                u16(definitions.size()), definitions.data(), built->getValueBlockSize(), u16(entries.size()),
                entries.data());
            benchmark::DoNotOptimize(renderer.get());
        }
    }
    manager.removeMaterialRenderer(id, true);
    state.SetItemsProcessed(state.iterations() * BUILT_RENDERERS);
}
BENCHMARK(BM_AllocateFinishedRenderers);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
