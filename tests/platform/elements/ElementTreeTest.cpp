#include <gtest/gtest.h>

#include <stdexcept>

#include "ElementFixtures.h"

namespace {

// Counts live instances, to see who deletes what.
class Counted : public CMElement {
public:
    static int alive;
    Counted(std::string name, int type) : CMElement(std::move(name), nullptr, type) { ++alive; }
    Counted(const Counted& other) : CMElement(other) { ++alive; }
    ~Counted() override { --alive; }

protected:
    std::unique_ptr<CMElement> Clone() const override { return std::unique_ptr<CMElement>(new Counted(*this)); }
};
int Counted::alive = 0;

// A subclass that forgot to clone itself.
class NoClone : public CMElement {
public:
    NoClone() : CMElement("x", nullptr, 1) {}
};

TEST(ElementTree, ChildrenAreOrderedOwnedAndDieWithTheirParent)
{
    Counted::alive = 0;
    {
        CMElement root("root", nullptr, 87);
        Counted* a = static_cast<Counted*>(root.AddChild(new Counted("a", 1)));
        root.AddChild(std::make_unique<Counted>("b", 2));
        root.InsertChild(0, new Counted("first", 3));
        a->AddChild(new Counted("a1", 4));
        ASSERT_EQ(root.GetChildCount(), 3);
        EXPECT_EQ(root.GetChild(0)->GetName(), "first");
        EXPECT_EQ(root.GetChild(1), a);
        EXPECT_EQ(a->GetParent(), &root);
        EXPECT_EQ(Counted::alive, 4);

        EXPECT_TRUE(root.DeleteChild(a));  // takes a1 with it
        EXPECT_EQ(Counted::alive, 2);
        std::unique_ptr<CMElement> b = root.RemoveChild(root.GetChild(1));
        ASSERT_TRUE(b);
        EXPECT_EQ(root.GetChildCount(), 1);
        EXPECT_EQ(Counted::alive, 2);
        EXPECT_FALSE(root.DeleteChild(b.get()));
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(ElementTree, RefusesCyclesAndSecondOwners)
{
    CMElement root("root", nullptr, 1);
    CMElement* child = root.AddChild(new CMElement("child", nullptr, 2));
    CMElement* grandchild = child->AddChild(new CMElement("grandchild", nullptr, 3));
    EXPECT_THROW(grandchild->AddChild(&root), std::invalid_argument);
    EXPECT_THROW(child->AddChild(child), std::invalid_argument);
    CMElement other("other", nullptr, 1);
    EXPECT_THROW(other.AddChild(grandchild), std::invalid_argument);
    EXPECT_THROW(root.AddChild(child), std::invalid_argument);
    EXPECT_EQ(root.AddChild(static_cast<CMElement*>(nullptr)), nullptr);
    EXPECT_EQ(root.GetChildCount(), 1);
    EXPECT_EQ(child->GetChildCount(), 1);
}

TEST(ElementTree, FindsByTypeNameAndClass)
{
    const auto tree = fixtures::MakeTree();
    // direct children only unless deep
    EXPECT_EQ(tree->FindOneChild(99)->GetName(), "TL");
    EXPECT_EQ(tree->FindOneChild(36)->GetName(), "clf");
    EXPECT_EQ(tree->FindOneChild(CVmData::kEtaMatrixType), nullptr);
    EXPECT_NE(tree->FindOneChild(CVmData::kEtaMatrixType, true), nullptr);
    EXPECT_EQ(tree->FindOneChild("inner"), nullptr);
    EXPECT_EQ(tree->FindOneChild("inner", true)->GetType(), 36);
    EXPECT_EQ(tree->FindOneChild(70, "group")->GetChildCount(), 1);
    EXPECT_EQ(tree->FindOneChild(70, "TL"), nullptr);
    EXPECT_EQ(tree->FindOneChild("tl"), nullptr);  // names are case-sensitive
    EXPECT_EQ(tree->FindOneChildByClass("CVmCavity2Func")->GetName(), "pair");
    // by C++ class, a derived class counts
    EXPECT_EQ(tree->FindOneChild<CVmVecFunc>()->GetName(), "TL");
    EXPECT_EQ(tree->FindOneChild<CVmMatFunc>(), nullptr);

    // Find: the element itself and all descendants of the class
    EXPECT_EQ(tree->Find<CVmClfFunc>().size(), 2u);
    EXPECT_EQ(tree->Find<CVmVecFunc>().size(), 5u);  // modal density, TL, clf, pair, inner
    EXPECT_EQ(tree->Find<CMElement>().size(), 10u);
    CMElementList list;
    EXPECT_EQ(tree->Find("CVmClfFunc", list), 2);
    EXPECT_EQ(list[0]->GetName(), "clf");
    EXPECT_EQ(list[1]->GetName(), "inner");
    EXPECT_EQ(tree->Find("CMElement", list), 2);  // the root and "group", exact class
    EXPECT_EQ(list[2], tree.get());
    CMElementList ofType;
    EXPECT_EQ(tree->FindAllOfType(36, ofType), 2);

    CMElement* inner = tree->FindOneChild("inner", true);
    EXPECT_EQ(inner->FindParent(48), tree.get());
    EXPECT_EQ(inner->FindParent(70)->GetName(), "group");
    EXPECT_EQ(inner->FindParent(36), nullptr);  // not the element itself
}

TEST(ElementTree, DuplicateIsDeepAndIndependent)
{
    const auto tree = fixtures::MakeTree();
    CMElement newParent("parent", nullptr, 0);
    std::unique_ptr<CMElement> copy = tree->Duplicate(&newParent);
    EXPECT_EQ(copy->GetParent(), &newParent);
    EXPECT_EQ(newParent.GetChildCount(), 0);  // the parent is only referred to
    ASSERT_EQ(copy->GetChildCount(), tree->GetChildCount());

    const auto originals = tree->Find<CMElement>();
    const auto copies = copy->Find<CMElement>();
    ASSERT_EQ(originals.size(), copies.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
        EXPECT_NE(originals[i], copies[i]);
        EXPECT_EQ(originals[i]->ClassName(), copies[i]->ClassName());
        EXPECT_EQ(originals[i]->GetName(), copies[i]->GetName());
        EXPECT_EQ(originals[i]->GetType(), copies[i]->GetType());
    }
    // children of the copy point at the copy
    CMElement* innerCopy = copy->FindOneChild("inner", true);
    EXPECT_EQ(innerCopy->GetParent(), copy->FindOneChild("group"));

    // data are copied, not shared
    auto* tl = static_cast<CVmUnfixVecFunc*>(tree->FindOneChild("TL"));
    auto* tlCopy = static_cast<CVmUnfixVecFunc*>(copy->FindOneChild("TL"));
    EXPECT_EQ(tlCopy->GetValues(), tl->GetValues());
    EXPECT_EQ(tlCopy->GetSubsystem(2), "03 Roof");
    tlCopy->DataValue(0, 0) = 42.0;
    tlCopy->SetSubsystem(2, "changed");
    EXPECT_NE(tl->DataValue(0, 0), 42.0);
    EXPECT_EQ(tl->GetSubsystem(2), "03 Roof");
    auto* pairCopy = static_cast<CVmCavity2Func*>(copy->FindOneChild("pair"));
    EXPECT_EQ(pairCopy->GetCavity(1), "Trunk");

    std::unique_ptr<CVmMatFunc> eta =
        static_cast<CVmData*>(tree->FindOneChild("HSEA"))->GetEtaMatrix(0)->DuplicateAs<CVmMatFunc>();
    EXPECT_EQ(eta->GetParent(), nullptr);
    EXPECT_EQ(eta->GetRowTable().At(1), "Cabin-");
}

TEST(ElementTree, DuplicateRefusesAClassThatDoesNotCloneItself)
{
    CMElement root("root", nullptr, 0);
    root.AddChild(new NoClone());
    EXPECT_THROW(root.Duplicate(), std::logic_error);
}

TEST(ElementList, OwningListDeletesBorrowingListDoesNot)
{
    Counted::alive = 0;
    Counted kept("kept", 1);
    {
        CMElementList borrowed;
        borrowed.Add(&kept);
        CMElementList owned(true);
        owned.Add(new Counted("a", 1));
        owned.Add(std::make_unique<Counted>("b", 2));
        owned.Add(new Counted("c", 3));
        EXPECT_EQ(Counted::alive, 4);
        owned.Remove(0);
        EXPECT_EQ(Counted::alive, 3);
        std::unique_ptr<CMElement> detached(owned.Detach(0));
        EXPECT_EQ(owned.GetSize(), 1);
        EXPECT_EQ(owned[0]->GetName(), "c");
        EXPECT_EQ(owned.Find(detached.get()), -1);
        CMElementList moved(std::move(owned));
        EXPECT_EQ(owned.GetSize(), 0);
        EXPECT_EQ(moved.GetSize(), 1);
        EXPECT_THROW(moved.GetAt(1), std::out_of_range);
    }
    EXPECT_EQ(Counted::alive, 1);
}

}  // namespace
