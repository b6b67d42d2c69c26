// Shared set-up for the tests that drive kelmar-backend with the hosted service's official
// JavaScript client: the backend's address and keys, clients that send from a loopback address
// of their own, and associations with a signed-up, confirmed administrator made through the
// public protocol, as the registration form makes them.
import { createClient } from '@supabase/supabase-js';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { randomBytes, randomInt } from 'node:crypto';
import WebSocket from 'ws';

export function backendInfo(dir = process.env.KELMAR_TEST_BACKEND_DIR) {
  if (!dir) throw new Error('KELMAR_TEST_BACKEND_DIR is not set');
  const o = JSON.parse(readFileSync(path.join(dir, 'backend.json'), 'utf8'));
  return { url: o.url, anonKey: o.anon_key, serviceKey: o.service_key, dir };
}

const usedLoopbacks = new Set();

// A loopback source address no other case of this run uses, so that the backend's per-address
// throttles (registrations, sign-in failures) of one test never meet another's.
export function uniqueLoopback() {
  for (;;) {
    const a = `127.${randomInt(1, 255)}.${randomInt(0, 256)}.${randomInt(1, 255)}`;
    if (!usedLoopbacks.has(a)) {
      usedLoopbacks.add(a);
      return a;
    }
  }
}

export function unique(prefix) {
  return `${prefix}${randomBytes(6).toString('hex')}`;
}

// A fetch that sends from `localAddress`. Node's own fetch cannot bind a source address, so the
// request is built by the platform's Request (bodies, form data, headers as the client made
// them) and only the exchange goes through node:http.
export function boundFetch(localAddress) {
  return async (input, init) => {
    const request = new Request(input, init);
    const body = request.body ? Buffer.from(await request.arrayBuffer()) : null;
    const headers = Object.fromEntries(request.headers);
    if (body) headers['content-length'] = String(body.length);
    const url = new URL(request.url);
    return await new Promise((resolve, reject) => {
      const req = http.request(
        {
          host: url.hostname,
          port: url.port,
          path: url.pathname + url.search,
          method: request.method,
          headers,
          localAddress,
          signal: request.signal,
        },
        (res) => {
          const chunks = [];
          res.on('data', (c) => chunks.push(c));
          res.on('error', reject);
          res.on('end', () => {
            const h = new Headers();
            for (const [k, v] of Object.entries(res.headers))
              for (const one of Array.isArray(v) ? v : [v]) h.append(k, one);
            const noBody = [101, 204, 205, 304].includes(res.statusCode) || request.method === 'HEAD';
            resolve(
              new Response(noBody ? null : Buffer.concat(chunks), {
                status: res.statusCode,
                statusText: res.statusMessage,
                headers: h,
              }),
            );
          });
        },
      );
      req.on('error', reject);
      req.end(body ?? undefined);
    });
  };
}

// The official client with its defaults, except what a script outside a browser needs: no
// stored session, no timer that refreshes behind the test's back, and a WebSocket for node.
// `realtime` adds realtime options (for example { vsn: '1.0.0' }).
export function newClient({ realtime = {}, from = uniqueLoopback(), key } = {}) {
  const info = backendInfo();
  return createClient(info.url, key ?? info.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    global: { fetch: boundFetch(from) },
    realtime: { transport: WebSocket, ...realtime },
  });
}

export const password = 'Harbour-Light-42';

// The mail the backend last sent to `email`, from its outbox.
export async function latestMail(email) {
  const info = backendInfo();
  const r = await fetch(`${info.url}/_mail/latest?to=${encodeURIComponent(email)}`);
  if (r.status !== 200) throw new Error(`no mail to ${email}: ${r.status} ${await r.text()}`);
  return await r.json();
}

// Opens a mailed link as a browser would and returns the fragment of where it leads
// (access_token, refresh_token, ... or error, error_code, error_description).
export async function openMailLink(link) {
  const r = await fetch(link, { redirect: 'manual' });
  const location = r.headers.get('location');
  if (r.status < 300 || r.status >= 400 || !location)
    throw new Error(`the link did not redirect: ${r.status} ${await r.text()}`);
  return Object.fromEntries(new URLSearchParams(new URL(location, link).hash.slice(1)));
}

export function registrationBody(name = unique('Conformance Club ')) {
  return {
    name,
    type: 'Community Association',
    establishment_date: '1990-01-01T00:00:00.000',
    phone: '+1 415 555 0199',
    state: 'California',
    country: 'US',
    currency: 'USD',
  };
}

function check(result, what) {
  if (result.error) throw new Error(`${what}: ${result.error.message ?? result.error}`);
  return result.data;
}

// A new association registered through the registration function, and its administrator signed
// up with the form's metadata, confirmed through the mailed link and signed in on `client`.
// Returns { client, association, email, user, session }.
export async function newAssociation({ realtime } = {}) {
  const client = newClient({ realtime });
  const registered = check(
    await client.functions.invoke('association-registration', { body: registrationBody() }),
    'registration',
  );
  const association = registered.association ?? registered;
  // Whatever the registration hands back to pass on to the administrator's sign-up (a claim
  // secret) goes into the metadata as the form passes it.
  const handedOn = Object.fromEntries(
    Object.entries(registered).filter(([k]) => k !== 'association' && k.startsWith('claim')),
  );
  const email = `${unique('conformance-')}@example.test`;
  check(
    await client.auth.signUp({
      email,
      password,
      options: {
        data: {
          association_id: association.id,
          first_name: 'Amara',
          last_name: 'Bello',
          phone: '+1 415 555 0142',
          role_slug: 'assoc_admin',
          ...handedOn,
        },
      },
    }),
    'sign-up',
  );
  const mail = await latestMail(email);
  const fragment = await openMailLink(mail.link);
  if (!fragment.access_token) throw new Error(`confirmation failed: ${JSON.stringify(fragment)}`);
  const { session, user } = check(
    await client.auth.setSession({
      access_token: fragment.access_token,
      refresh_token: fragment.refresh_token,
    }),
    'session from the mailed link',
  );
  return { client, association, email, user, session };
}

// Waits until `predicate()` is true, polling; fails after `ms`.
export async function eventually(predicate, what, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await predicate();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Subscribes `channel` and resolves once the server confirmed the join.
export function subscribed(channel, ms = 15000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`join of ${channel.topic} timed out`)), ms);
    channel.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') {
        clearTimeout(timer);
        resolve(channel);
      } else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT' || status === 'CLOSED') {
        clearTimeout(timer);
        reject(new Error(`join of ${channel.topic}: ${status} ${err?.message ?? ''}`));
      }
    });
  });
}
