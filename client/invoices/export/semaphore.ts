/** Permits handed out in the order they were asked for. */
export class Semaphore {
  private readonly waiting: (() => void)[] = [];

  constructor(private permits: number) {}

  get availablePermits(): number {
    return this.permits;
  }

  get queueLength(): number {
    return this.waiting.length;
  }

  acquire(): Promise<void> {
    if (this.permits > 0) {
      this.permits--;
      return Promise.resolve();
    }
    return new Promise((resolve) => this.waiting.push(resolve));
  }

  /** The first waiter takes the permit over; with nobody waiting it is kept. */
  release(): void {
    const next = this.waiting.shift();
    if (next) next();
    else this.permits++;
  }
}
