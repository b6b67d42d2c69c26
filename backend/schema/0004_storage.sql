-- Storage: buckets and object metadata. The bytes of an object live in a file named by the
-- object's id under the backend's data folder; `name` is only ever a key in this table.
-- Row security is on for both tables and nothing is allowed until a feature migration adds
-- its policies (the service role bypasses row security).
--
-- What each storage route asks of the policies on storage.objects, for the caller's role:
--   upload (new name)            insert (with check on the new row)
--   upload with upsert / PUT     insert, or for an existing name select + update
--   download, info, sign, list   select
--   remove                       select + delete
--   move                         select + update (with check on the new bucket and name)
--   copy                         select on the source + insert of the copy
-- Public reads of public buckets and reads through signed URLs need no policy.

create schema if not exists storage;
grant usage on schema storage to anon, authenticated, service_role;

create table if not exists storage.buckets (
  id text primary key,
  name text not null unique,
  owner uuid,
  public boolean not null default false,
  file_size_limit bigint check (file_size_limit is null or file_size_limit > 0),
  allowed_mime_types text[],
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table if not exists storage.objects (
  id uuid primary key default gen_random_uuid(),
  bucket_id text not null references storage.buckets(id),
  name text not null,
  owner uuid default auth.uid(),
  metadata jsonb,
  path_tokens text[] generated always as (string_to_array(name, '/')) stored,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  last_accessed_at timestamptz not null default now(),
  unique (bucket_id, name)
);
create index if not exists objects_bucket_name_prefix_idx
  on storage.objects (bucket_id, name text_pattern_ops);

alter table storage.buckets enable row level security;
alter table storage.objects enable row level security;

grant select, insert, update, delete on storage.buckets, storage.objects
  to anon, authenticated, service_role;
-- The id names the file that holds an object's bytes: a caller who could change it could point
-- an object of their own at somebody else's bytes. Only these columns may change.
revoke update on storage.objects from anon, authenticated;
grant update (bucket_id, name, metadata, updated_at, last_accessed_at) on storage.objects
  to anon, authenticated;

-- Path helpers for policies: 'a/b/c.png' -> {a,b}, 'c.png', 'png'.
create or replace function storage.foldername(name text) returns text[]
language sql immutable as $$
  select (string_to_array(name, '/'))[1:array_length(string_to_array(name, '/'), 1) - 1]
$$;

create or replace function storage.filename(name text) returns text
language sql immutable as $$
  select (string_to_array(name, '/'))[array_length(string_to_array(name, '/'), 1)]
$$;

create or replace function storage.extension(name text) returns text
language sql immutable as $$
  select reverse(split_part(reverse(storage.filename(name)), '.', 1))
$$;

-- What an upload must respect, readable by every caller: a bucket's size limit and types are
-- not secrets, and the upload itself stays under the object policies.
create or replace function storage.bucket_settings(p_bucket text)
returns table (public boolean, file_size_limit bigint, allowed_mime_types text[])
language sql stable security definer set search_path = '' as $$
  select b.public, b.file_size_limit, b.allowed_mime_types
  from storage.buckets b where b.id = p_bucket
$$;

grant execute on function storage.foldername(text), storage.filename(text),
  storage.extension(text), storage.bucket_settings(text) to anon, authenticated, service_role;

-- The buckets the client uses. Who may write or read what is decided by the policies of the
-- feature migrations; these rows only fix public/private and the limits the client relies on.
insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types) values
  ('associations', 'associations', true, 5242880, null),
  ('avatars', 'avatars', true, null, null),
  ('chat-media', 'chat-media', true, null, null),
  ('community-media', 'community-media', false, 10485760, null),
  ('documents', 'documents', true, 52428800, null),
  ('finance-proofs', 'finance-proofs', false, null, null),
  ('financial-governance-documents', 'financial-governance-documents', false, null, null),
  ('platform-broadcast-media', 'platform-broadcast-media', false, 10485760, null),
  ('projects', 'projects', true, 5242880, null),
  ('support-ticket-attachments', 'support-ticket-attachments', false, null, null)
on conflict (id) do nothing;
