import Konva from 'konva';
import type { BoxShape } from './previewGeometry';

export interface BoxHandlers {
  enter(event: Konva.KonvaEventObject<MouseEvent>, box: BoxShape): void;
  leave(event: Konva.KonvaEventObject<MouseEvent>, box: BoxShape): void;
  click(box: BoxShape): void;
}

function boxAttrs(box: BoxShape): Konva.RectConfig {
  return {
    name: box.kind,
    x: box.x,
    y: box.y,
    width: box.width,
    height: box.height,
    offsetX: box.width / 2,
    offsetY: box.height / 2,
    stroke: box.stroke,
    strokeWidth: box.strokeWidth,
  };
}

/**
 * Keeps a group's rectangles in step with a page's boxes, one node per box, kept by the box's id.
 * A page carries hundreds of boxes; as a component each they cost more than drawing the page
 * itself, as plain nodes a small part of it.
 */
export class BoxNodes {
  private readonly shown = new Map<string, { node: Konva.Rect; box: BoxShape }>();

  constructor(
    readonly group: Konva.Group,
    private readonly handlers: BoxHandlers,
  ) {}

  show(boxes: readonly BoxShape[]): void {
    const wanted = new Set(boxes.map((box) => box.id));
    for (const [id, { node }] of this.shown) {
      if (wanted.has(id)) continue;
      node.destroy();
      this.shown.delete(id);
    }
    const nodes = boxes.map((box) => this.place(box));
    const children = this.group.getChildren();
    if (children.length !== nodes.length || nodes.some((node, index) => children[index] !== node)) {
      nodes.forEach((node) => node.remove());
      if (nodes.length > 0) this.group.add(...nodes);
    }
    this.group.getLayer()?.batchDraw();
  }

  private place(box: BoxShape): Konva.Rect {
    const current = this.shown.get(box.id);
    if (!current) {
      const node = new Konva.Rect({
        ...boxAttrs(box),
        // The outline keeps its width on screen whatever the zoom; the clear fill makes the whole
        // box, not only its outline, answer the pointer.
        strokeScaleEnabled: false,
        fill: 'rgba(0,0,0,0)',
      });
      const entry = { node, box };
      node.on('mouseenter', (event) => this.handlers.enter(event, entry.box));
      node.on('mouseleave', (event) => this.handlers.leave(event, entry.box));
      node.on('click', () => this.handlers.click(entry.box));
      this.shown.set(box.id, entry);
      return node;
    }
    // Only what changed is set, so a box the pointer is on keeps the grown look it was given.
    const before = boxAttrs(current.box);
    const changed = Object.fromEntries(Object.entries(boxAttrs(box)).filter(([key, value]) => before[key as keyof Konva.RectConfig] !== value));
    if (Object.keys(changed).length > 0) current.node.setAttrs(changed);
    current.box = box;
    return current.node;
  }
}
