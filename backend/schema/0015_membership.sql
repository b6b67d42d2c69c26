-- Membership: join requests from discovery to an accepted member, the address checks that guard
-- a new request, the log of mails sent about them, and the road from an accepted request to the
-- member's `users` row.
--
-- Applicants may be anonymous, so anyone may file a pending request while the association is
-- active and open for registration; what anyone may learn back is a yes or no from the check
-- procedures. Reading and cancelling a request by address is kept to the signed-in owner of
-- that address: an anonymous caller reads and deletes nothing.

-- Join requests -----------------------------------------------------------------------------------

create table public.association_join_requests (
  id uuid primary key default gen_random_uuid(),
  association_id uuid not null,
  first_name text not null,
  last_name text not null,
  email text not null,
  phone text,
  message text,
  status text not null default 'pending',
  created_at timestamptz not null default now(),
  reviewed_by uuid,
  reviewed_at timestamptz,
  constraint association_join_requests_association_id_fkey foreign key (association_id)
    references public.associations (id) on delete cascade,
  constraint association_join_requests_reviewed_by_fkey foreign key (reviewed_by)
    references public.users (id) on delete set null,
  constraint association_join_requests_status_check
    check (status in ('pending', 'approved')),
  constraint association_join_requests_sizes check (
    length(first_name) between 1 and 100 and length(last_name) between 1 and 100
    and length(email) between 3 and 254 and coalesce(length(phone), 0) <= 40
    and coalesce(length(message), 0) <= 2000)
);
-- One pending request per address and association: a second one fails with "duplicate key".
create unique index association_join_requests_pending_key
  on public.association_join_requests (association_id, lower(email)) where status = 'pending';
create index association_join_requests_email_idx
  on public.association_join_requests (lower(email));
create index association_join_requests_association_idx
  on public.association_join_requests (association_id, status, created_at desc);

-- Whether association `a` takes requests from anyone: active, not paused, open for registration.
create or replace function kelmar.association_takes_requests(a uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select kelmar.association_open(s.id) and s.open_for_registration is not false
                   from public.associations s where s.id = a), false)
$$;

-- The signed-in caller's login address, lower-cased (null for anonymous callers).
create or replace function kelmar.my_login_email() returns text
language sql stable set search_path = '' as $$
  select nullif(lower(btrim(coalesce(auth.email(), ''))), '')
$$;

revoke execute on function kelmar.association_takes_requests(uuid), kelmar.my_login_email()
  from public;
grant execute on function kelmar.association_takes_requests(uuid), kelmar.my_login_email()
  to anon, authenticated, service_role;

create policy association_join_requests_insert_open on public.association_join_requests
  for insert to anon, authenticated
  with check (status = 'pending' and kelmar.association_takes_requests(association_id));
create policy association_join_requests_insert_staff on public.association_join_requests
  for insert to authenticated
  with check (status = 'pending'
              and kelmar.has_role_in(association_id, array['assoc_admin', 'secretary']));

create policy association_join_requests_select_staff on public.association_join_requests
  for select to authenticated
  using (kelmar.has_role_in(association_id, array['assoc_admin', 'secretary']));
create policy association_join_requests_select_own on public.association_join_requests
  for select to authenticated using (lower(email) = (select kelmar.my_login_email()));

create policy association_join_requests_delete_admin on public.association_join_requests
  for delete to authenticated using (kelmar.is_assoc_admin(association_id));
create policy association_join_requests_delete_own on public.association_join_requests
  for delete to authenticated using (lower(email) = (select kelmar.my_login_email()));

-- Clients insert the seven request columns and delete; the review is the server's. Anonymous
-- callers hold the table rights but no policy: their reads and deletes match no row, as the
-- applicant's lookup and cancel expect of a request they cannot see.
revoke all on public.association_join_requests from anon, authenticated;
grant insert (association_id, first_name, last_name, email, phone, message, status)
  on public.association_join_requests to anon, authenticated;
grant select, delete on public.association_join_requests to anon, authenticated;
grant select, insert, update, delete on public.association_join_requests to service_role;
select kelmar.restrict_writes_to_open_associations('public.association_join_requests');
select kelmar_meta.enable_realtime('public.association_join_requests'::regclass);

-- Address checks ------------------------------------------------------------------------------------
-- Yes or no only, for callers with or without a session. The address is compared trimmed and
-- lower-cased, whatever case a writer kept.

create or replace function public.check_pending_request(p_email text, p_association_id uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.association_join_requests r
                 where r.status = 'pending' and r.association_id = p_association_id
                   and lower(r.email) = lower(btrim(coalesce(p_email, ''))))
$$;

create or replace function public.check_pending_request_other(p_email text,
                                                              p_association_id uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.association_join_requests r
                 where r.status = 'pending'
                   and r.association_id is distinct from p_association_id
                   and lower(r.email) = lower(btrim(coalesce(p_email, ''))))
$$;

create or replace function public.check_approved_request(p_email text, p_association_id uuid)
returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.association_join_requests r
                 where r.status = 'approved' and r.association_id = p_association_id
                   and lower(r.email) = lower(btrim(coalesce(p_email, ''))))
$$;

grant execute on function public.check_pending_request(text, uuid),
  public.check_pending_request_other(text, uuid), public.check_approved_request(text, uuid)
  to anon, authenticated, service_role;

-- Mail log ------------------------------------------------------------------------------------------
-- One row per mail the server sends about a join request (the invitation function and the
-- site's notice endpoint), beside the outbox row. Clients never read it; a signed-in user may
-- remove the rows of their own address (account deletion), which is why that one column is
-- visible to its owner.

create table public.email_logs (
  id uuid primary key default gen_random_uuid(),
  to_email text not null,
  subject text,
  kind text,
  status text,
  provider text,
  error_message text,
  payload jsonb not null default '{}',
  created_at timestamptz not null default now(),
  sent_at timestamptz
);
create index email_logs_to_email_idx on public.email_logs (lower(to_email));

create policy email_logs_select_own on public.email_logs for select
  to authenticated using (lower(to_email) = (select kelmar.my_login_email()));
create policy email_logs_delete_own on public.email_logs for delete
  to authenticated using (lower(to_email) = (select kelmar.my_login_email()));
revoke all on public.email_logs from anon, authenticated;
grant select (id, to_email), delete on public.email_logs to authenticated;
grant select, insert, update, delete on public.email_logs to service_role;

-- Puts one mail into the outbox and logs it. Server only.
create or replace function kelmar.send_logged_mail(p_to text, p_subject text, p_body text,
                                                   p_link text, p_kind text, p_payload jsonb)
returns uuid
language plpgsql security definer set search_path = '' as $$
declare
  v_id uuid;
begin
  insert into kelmar_meta.mail_outbox (to_email, subject, body, link, kind)
  values (p_to, p_subject, p_body, nullif(p_link, ''), coalesce(nullif(p_kind, ''), 'notice'));
  insert into public.email_logs (to_email, subject, kind, status, provider, payload, sent_at)
  values (p_to, p_subject, p_kind, 'sent', 'outbox', coalesce(p_payload, '{}'), now())
  returning id into v_id;
  return v_id;
end
$$;

-- The name of the association at which `p_to` has a pending request, picked by id or, without
-- one, by name; null when there is none (the site's notice endpoint mails only those).
create or replace function kelmar.pending_request_association(p_to text, p_association uuid,
                                                              p_name text)
returns text
language sql stable security definer set search_path = '' as $$
  select a.name from public.association_join_requests r
  join public.associations a on a.id = r.association_id
  where r.status = 'pending' and lower(r.email) = lower(btrim(coalesce(p_to, '')))
    and case when p_association is not null then r.association_id = p_association
             else a.name = p_name end
  limit 1
$$;

-- Accepting ----------------------------------------------------------------------------------------
-- Errors carry their HTTP meaning in the SQLSTATE (P0403 refused, P0404 not found, P0409 not in
-- a state that allows it); their messages are shown to the administrator.

-- Takes a pending request out of "pending" for the invitation, after checking that `p_caller`
-- administers its association, that the address has no login yet and that the association has
-- room under its subscription's member limit. Returns what the invitation needs.
create or replace function kelmar.approve_join_request(p_caller uuid, p_request uuid)
returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  v_req public.association_join_requests;
  v_name text;
  v_limit integer;
  v_count integer;
begin
  select * into v_req from public.association_join_requests where id = p_request for update;
  if not found or kelmar.administered_association(p_caller) is distinct from v_req.association_id
  then
    raise exception 'Only an administrator of the association can accept this request.'
      using errcode = 'P0403';
  end if;
  if v_req.status <> 'pending' then
    raise exception 'This request is no longer pending.' using errcode = 'P0409';
  end if;
  if not kelmar.association_open(v_req.association_id) then
    raise exception 'The association is not active.' using errcode = 'P0409';
  end if;
  if exists (select 1 from auth.users u where lower(u.email) = lower(btrim(v_req.email)))
     or exists (select 1 from public.users u where lower(u.email) = lower(btrim(v_req.email))) then
    raise exception 'This email is already registered as a member of an association.'
      using errcode = 'P0409';
  end if;
  -- The subscription row is locked, so two acceptances at once cannot both take the last place.
  select s.member_limit into v_limit from public.subscriptions s
  where s.association_id = v_req.association_id for update;
  if not found or v_limit is null then
    raise exception 'No subscription found' using errcode = 'P0409';
  end if;
  select count(*) into v_count from public.users u
  where u.association_id = v_req.association_id and u.is_active;
  if v_count >= v_limit then
    raise exception 'The association has reached its plan''s member limit.'
      using errcode = 'P0409';
  end if;
  update public.association_join_requests
     set status = 'approved', reviewed_by = p_caller, reviewed_at = now()
   where id = p_request;
  select a.name into v_name from public.associations a where a.id = v_req.association_id;
  return jsonb_build_object('id', v_req.id, 'association_id', v_req.association_id,
                            'association_name', v_name,
                            'email', lower(btrim(v_req.email)), 'first_name', v_req.first_name,
                            'last_name', v_req.last_name, 'phone', v_req.phone);
end
$$;

-- Puts a request back to "pending" when its invitation could not be sent.
create or replace function kelmar.reopen_join_request(p_request uuid) returns void
language sql security definer set search_path = '' as $$
  update public.association_join_requests
     set status = 'pending', reviewed_by = null, reviewed_at = null
   where id = p_request and status = 'approved'
$$;

-- An invited login (app metadata `join_request_id`) has no `users` row until it has a
-- password: the row that every new login gets at once is held back here.
create or replace function kelmar.users_hold_back_invited() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if exists (select 1 from auth.users a
             where a.id = new.id and a.encrypted_password is null
               and a.raw_app_meta_data ? 'join_request_id') then
    return null;
  end if;
  return new;
end
$$;

create trigger users_05_hold_back_invited before insert on public.users
  for each row execute function kelmar.users_hold_back_invited();

-- The invited person's first password makes them a member of the request's association, with
-- the request's names and phone.
create or replace function kelmar.member_from_invitation() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  v_req public.association_join_requests;
begin
  select * into v_req from public.association_join_requests r
  where r.id = kelmar.try_uuid(new.raw_app_meta_data -> 'join_request_id')
    and r.status = 'approved' and lower(r.email) = lower(new.email);
  if not found then
    return null;
  end if;
  insert into public.users (id, association_id, email, first_name, last_name, phone, role_slug,
                            is_active, status, is_email_verified)
  values (new.id, v_req.association_id, lower(new.email), v_req.first_name, v_req.last_name,
          v_req.phone, 'member', true, 'active', new.email_confirmed_at is not null)
  on conflict (id) do update
    set association_id = excluded.association_id, first_name = excluded.first_name,
        last_name = excluded.last_name, phone = excluded.phone, role_slug = 'member',
        is_active = true, status = 'active'
    where public.users.association_id is null;
  return null;
end
$$;

create trigger auth_users_30_member_from_invitation after update of encrypted_password
  on auth.users for each row
  when (old.encrypted_password is null and new.encrypted_password is not null
        and new.raw_app_meta_data ? 'join_request_id')
  execute function kelmar.member_from_invitation();

revoke execute on function kelmar.send_logged_mail(text, text, text, text, text, jsonb),
  kelmar.pending_request_association(text, uuid, text), kelmar.approve_join_request(uuid, uuid),
  kelmar.reopen_join_request(uuid), kelmar.users_hold_back_invited(),
  kelmar.member_from_invitation() from public, anon, authenticated;
grant execute on function kelmar.send_logged_mail(text, text, text, text, text, jsonb),
  kelmar.pending_request_association(text, uuid, text), kelmar.approve_join_request(uuid, uuid),
  kelmar.reopen_join_request(uuid) to service_role;
