// A data folder keeps its address across restarts, so stored file addresses keep working; a
// taken port is refused with a message naming the folder and the option. Starts backends of its
// own (binary in $KELMAR_BACKEND_BINARY) on a fresh data folder.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import { png } from './pictures.mjs';

const binary = process.env.KELMAR_BACKEND_BINARY;
const dir = mkdtempSync('/tmp/kelmar-address-');

// Starts the backend on `dir`; resolves with { url, serviceKey, stop } once backend.json is
// written, or with { exitCode, stderr } when it exits first.
function start(extra = []) {
  const child = spawn(binary, ['--data-dir', dir, '--no-fsync', ...extra], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const stop = async () => {
    child.kill('SIGTERM');
    await exited;
  };
  return new Promise((resolve, reject) => {
    const file = path.join(dir, 'backend.json');
    const deadline = Date.now() + 60000;
    exited.then((exitCode) => resolve({ exitCode, stderr }));
    const poll = () => {
      if (child.exitCode !== null) return;
      if (existsSync(file)) {
        const o = JSON.parse(readFileSync(file, 'utf8'));
        resolve({ url: o.url, serviceKey: o.service_key, stop });
      } else if (Date.now() > deadline) {
        child.kill('SIGKILL');
        reject(new Error(`no backend.json within 60 s: ${stderr}`));
      } else setTimeout(poll, 50);
    };
    poll();
  });
}


after(() => rmSync(dir, { recursive: true, force: true }));

describe('the local address of a data folder', { skip: !binary && 'KELMAR_BACKEND_BINARY is not set' }, () => {
  test('a restart keeps the address, and a stored banner address still downloads', async () => {
    const first = await start();
    assert.ok(first.url, first.stderr);
    const object = 'associations/banners/stable/banner.png';
    const put = await fetch(`${first.url}/storage/v1/object/${object}`, {
      method: 'POST',
      headers: {
        apikey: first.serviceKey,
        authorization: `Bearer ${first.serviceKey}`,
        'content-type': 'image/png',
      },
      body: png,
    });
    assert.equal(put.status, 200, await put.text());
    const stored = `${first.url}/storage/v1/object/public/${object}`;
    assert.equal((await fetch(stored)).status, 200);
    await first.stop();

    const second = await start();
    assert.equal(second.url, first.url, second.stderr);
    const got = await fetch(stored);
    assert.equal(got.status, 200);
    assert.deepEqual(Buffer.from(await got.arrayBuffer()), png);
    await second.stop();
  });

  test('a taken port is refused by name; --port moves the folder to another', async () => {
    const first = await start();
    const port = Number(new URL(first.url).port);
    await first.stop();

    const holder = net.createServer();
    await new Promise((resolve) => holder.listen(port, '127.0.0.1', resolve));
    try {
      const refused = await start();
      assert.equal(refused.exitCode, 1);
      assert.match(refused.stderr, new RegExp(`port ${port}`));
      assert.ok(refused.stderr.includes(dir), refused.stderr);
      assert.match(refused.stderr, /--port/);

      const given = await start(['--port', String(port)]);
      assert.equal(given.exitCode, 1);
      assert.match(given.stderr, /--port/);
    } finally {
      await new Promise((resolve) => holder.close(resolve));
    }

    const free = await new Promise((resolve) => {
      const s = net.createServer().listen(0, '127.0.0.1', () => {
        const p = s.address().port;
        s.close(() => resolve(p));
      });
    });
    const moved = await start(['--port', String(free)]);
    assert.equal(moved.url, `http://127.0.0.1:${free}`, moved.stderr);
    await moved.stop();
    const again = await start();
    assert.equal(again.url, moved.url, 'the folder keeps the port it was moved to');
    await again.stop();
  });
});
