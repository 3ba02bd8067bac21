// Nodes: creating and releasing one from the node pool against new/delete of a
// plain struct of the same size, and refreshing the world transform at the end
// of a 60-node chain whose root moved, against the same composition in Eigen.
#include <Eigen/Geometry>
#include <cmath>
#include <memory>
#include <vector>

#include "RatioReporter.h"
#include "scene/Node.h"

namespace {

constexpr int kChain = 60;

void CreateRelease(benchmark::State& state) {
    for (auto _ : state) {
        Ptr<Node> node = Node::Create();
        benchmark::DoNotOptimize(node.Get());
    }
}

struct PlainNode {
    unsigned char bytes[sizeof(Node)];
};

void NewDelete(benchmark::State& state) {
    for (auto _ : state) {
        auto* node = new PlainNode;
        benchmark::DoNotOptimize(node);
        delete node;
    }
}

Quaternion Step(int i) {
    float a = 0.01f * float(i + 1);
    return {0.0f, std::sin(a), 0.0f, std::cos(a)};
}

void ChainRefresh(benchmark::State& state) {
    std::vector<Ptr<Node>> chain;
    for (int i = 0; i < kChain; ++i) {
        chain.push_back(Node::Create());
        chain.back()->SetLocalPosition({0.0f, 0.0f, 1.0f});
        chain.back()->SetLocalRotation(Step(i));
        if (i > 0) chain.back()->AttachTo(chain[i - 1].Get(), false);
    }
    float x = 0.0f;
    for (auto _ : state) {
        chain.front()->SetLocalPosition({x += 1e-3f, 0.0f, 0.0f});
        benchmark::DoNotOptimize(chain.back()->GetWorldTransform().mTrans.x);
    }
    for (int i = kChain - 1; i > 0; --i)
        chain[i]->Detach(false);
}

// The peer: local transforms in arrays, every world transform recomputed from
// the root, as the cache must after a root move.
void ChainRefreshEigen(benchmark::State& state) {
    std::vector<Eigen::Quaternionf> localRot(kChain), worldRot(kChain);
    std::vector<Eigen::Vector3f> localPos(kChain, Eigen::Vector3f(0, 0, 1)), worldPos(kChain);
    for (int i = 0; i < kChain; ++i) {
        Quaternion q = Step(i);
        localRot[i] = Eigen::Quaternionf(q.w, q.x, q.y, q.z);
    }
    float x = 0.0f;
    for (auto _ : state) {
        localPos[0] = Eigen::Vector3f(x += 1e-3f, 0.0f, 0.0f);
        worldRot[0] = localRot[0];
        worldPos[0] = localPos[0];
        for (int i = 1; i < kChain; ++i) {
            worldRot[i] = worldRot[i - 1] * localRot[i];
            worldPos[i] = worldPos[i - 1] + worldRot[i - 1] * localPos[i];
        }
        benchmark::DoNotOptimize(worldPos[kChain - 1].x());
    }
}

} // namespace

BENCHMARK(CreateRelease)->Name("node_create_release/engine");
BENCHMARK(NewDelete)->Name("node_create_release/peer");
BENCHMARK(ChainRefresh)->Name("chain_world_refresh/engine");
BENCHMARK(ChainRefreshEigen)->Name("chain_world_refresh/peer");
RATIO_BENCHMARK_MAIN();
